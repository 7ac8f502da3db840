#!/usr/bin/env python3
"""Drives an MQTT 3.1.1 broker with two clients, c1 (with a will) and c2.

Inputs: ConnectC1WithWill, ConnectC1WithWillRetain, ConnectC2, DeleteRetainedC1,
DeleteRetainedC2, SubscribeC2, UnSubScribeC2, DisconnectTCPC1, DisconnectC1.
After each input the adapter waits for the broker's answer to the packet it
sent (if any), collects what each client received until the settle time
after it, and writes one output symbol: c1's part, then c2's, joined by '__'
(c1_ConnAck__Empty, c1_ConnectionClosed__Pub(c2,my_topic,bye)); when neither
client saw anything, no output, only the quiescence line. With --unordered
each client's part is sorted rather than in the order the packets came.
"""

import os
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "adapters", "python"))
sys.path.insert(0, HERE)
import mqtt_wire as wire  # noqa: E402
from primer_adapter import Adapter, AdapterError, UnknownInput, run  # noqa: E402

TOPIC = "my_topic"
WILL = b"bye"
# How long a connection attempt, or a packet the reset waits for, may take.
CONNECT_TIMEOUT = 5.0
# How long a step waits for the broker's answer to the packet it sent (the
# CONNACK, PUBACK, SUBACK or UNSUBACK, or the end of the connection) before
# the settle time begins all the same.
ANSWER_TIMEOUT = 2.0
# How often the reset tries to clear the retained message (see clear_retained).
RESET_TRIES = 5
# Linux only; elsewhere delayed ACKs stay on.
QUICKACK = getattr(socket, "TCP_QUICKACK", None)


class ClosedEarly(Exception):
    """The broker closed the reset's connection before the answer awaited."""


class Client:
    """One MQTT connection with a thread that reads what the broker sends."""

    def __init__(self, name, adapter):
        self.name = name
        self.adapter = adapter
        self.sock = None
        self.reader = None
        self.closing = False
        self.next_id = 0

    @property
    def connected(self):
        return self.sock is not None

    def packet_id(self):
        self.next_id = self.next_id % 0xFFFF + 1
        return self.next_id

    def open(self):
        host, port = self.adapter.options.host, self.adapter.options.port
        try:
            sock = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
        except OSError as error:
            raise AdapterError(f"cannot connect to the broker at {host}:{port}: {error}") from None
        sock.settimeout(None)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock, self.closing = sock, False
        self.reader = threading.Thread(target=self.read, args=(sock,), name=self.name, daemon=True)
        self.reader.start()

    def send(self, data):
        sock = self.sock
        if sock is None:
            return
        try:
            sock.sendall(data)
        except OSError as error:
            # The reader sees the same end and reports it.
            self.adapter.log.debug("%s: send failed: %s", self.name, error)

    def close(self, polite):
        """Closes the connection from this side, after a DISCONNECT when polite."""
        sock = self.sock
        if sock is None:
            return
        # Set first: the broker may close its end as soon as it reads the DISCONNECT.
        self.closing = True
        if polite:
            self.send(wire.disconnect())
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        sock.close()
        self.reader.join(CONNECT_TIMEOUT)
        self.sock = None

    def read(self, sock):
        try:
            while True:
                # Each packet acknowledged at once: with delayed ACKs a broker
                # that sends without TCP_NODELAY holds its next packet back
                # for up to 40 ms (Nagle's algorithm), as long as a settle time.
                if QUICKACK is not None:
                    sock.setsockopt(socket.IPPROTO_TCP, QUICKACK, 1)
                packet = wire.read_packet(sock)
                if packet is None:
                    break
                self.received(sock, *packet)
                self.adapter.answered(self.name, packet[0])
        except (OSError, wire.ProtocolError) as error:
            if not self.closing:
                self.adapter.log.info("%s: connection ended: %s", self.name, error)
        if not self.closing:
            self.sock = None
            self.adapter.observe(self.name, f"{self.name}_ConnectionClosed")
            self.adapter.answered(self.name, None)

    def received(self, sock, kind, flags, body):
        name = self.name
        if kind == wire.PUBLISH:
            topic, payload, qos, _, packet_id = wire.parse_publish(flags, body)
            if qos == 1:
                sock.sendall(wire.puback(packet_id))
            elif qos == 2:
                self.adapter.log.warning("%s: a QoS 2 message, never subscribed to at QoS 2", name)
            text = payload.decode("utf-8", errors="replace")
            self.adapter.observe(name, f"Pub({name},{topic},{text})")
        elif kind == wire.CONNACK and len(body) == 2 and body[1] != 0:
            self.adapter.observe(name, f"{name}_ConnAckRefused{body[1]}")
        elif kind == wire.SUBACK and body[2:] and any(code & 0x80 for code in body[2:]):
            self.adapter.observe(name, f"{name}_SubAckFailure")
        else:
            self.adapter.observe(name, f"{name}_{wire.NAMES.get(kind, f'Packet{kind}')}")


class MqttAdapter(Adapter):
    default_settle = 0.3
    settle_after_step = False  # step() waits the settle time itself

    @classmethod
    def add_arguments(cls, parser):
        parser.add_argument("--host", default="127.0.0.1", help="the broker's host (default: %(default)s)")
        parser.add_argument("--port", type=int, default=1883, help="the broker's port (default: %(default)s)")
        parser.add_argument(
            "--unordered",
            action="store_true",
            help="each client's packets of one step in a fixed order (sorted), not as they came",
        )

    def __init__(self, options):
        super().__init__(options)
        self.lock = threading.Lock()
        self.window = None
        # The answer the current step waits for: (client name, packet kind).
        self.awaited = None
        self.answer = threading.Event()
        self.c1 = Client("c1", self)
        self.c2 = Client("c2", self)
        self.actions = {
            "ConnectC1WithWill": lambda: self.connect(self.c1, will_retain=False),
            "ConnectC1WithWillRetain": lambda: self.connect(self.c1, will_retain=True),
            "ConnectC2": lambda: self.connect(self.c2),
            "DeleteRetainedC1": lambda: self.delete_retained(self.c1),
            "DeleteRetainedC2": lambda: self.delete_retained(self.c2),
            "SubscribeC2": lambda: self.on_connected(
                self.c2, wire.subscribe(self.c2.packet_id(), TOPIC), wire.SUBACK
            ),
            "UnSubScribeC2": lambda: self.on_connected(
                self.c2, wire.unsubscribe(self.c2.packet_id(), TOPIC), wire.UNSUBACK
            ),
            "DisconnectTCPC1": lambda: self.disconnect(self.c1, polite=False),
            "DisconnectC1": lambda: self.disconnect(self.c1, polite=True),
        }

    def observe(self, name, text):
        """Called by the readers for every packet and every end of a connection."""
        with self.lock:
            if self.window is not None:
                self.log.debug("%s after %.1f ms", text, (time.monotonic() - self.window_start) * 1000)
                self.window[name].append(text)
                return
        self.log.warning("%s came after the settle time: a larger --settle may be needed", text)
        self.emit(self.symbol({"c1": [text]} if name == "c1" else {"c2": [text]}))

    def send_awaiting(self, client, packet, kind):
        """Sends the packet; the step waits for the packet `kind` on `client`, or
        the end of its connection."""
        with self.lock:
            self.awaited = (client.name, kind)
            self.answer.clear()
        client.send(packet)
        if not client.connected:  # ended before the reader could tell
            self.answer.set()

    def answered(self, name, kind):
        """Called by the readers after every packet (kind None: the connection ended)."""
        with self.lock:
            if self.awaited is not None and self.awaited[0] == name and kind in (self.awaited[1], None):
                self.answer.set()

    @staticmethod
    def symbol(seen):
        c1 = "__".join(seen.get("c1", [])) or "Empty"
        c2 = "__".join(seen.get("c2", [])) or "Empty"
        return f"{c1}__{c2}"

    # Each action returns whether it reached the broker; one that did not (an
    # input for a client without a connection) cannot cause a packet, so its
    # answer needs no settle time. An action whose packet the broker answers
    # says which answer it awaits: the settle time then begins when it came.

    def connect(self, client, will_retain=None):
        if not client.connected:
            client.open()
        will = None if will_retain is None else (TOPIC, WILL, 0, will_retain)
        self.send_awaiting(client, wire.connect(client.name, clean=True, keepalive=0, will=will), wire.CONNACK)
        return True

    def on_connected(self, client, packet, answer):
        if client.connected:
            self.send_awaiting(client, packet, answer)
            return True
        self.observe(client.name, f"{client.name}_ConnectionClosed")
        return False

    def delete_retained(self, client):
        packet = wire.publish(TOPIC, b"", qos=1, retain=True, packet_id=client.packet_id())
        return self.on_connected(client, packet, wire.PUBACK)

    def disconnect(self, client, polite):
        reached = client.connected
        client.close(polite)
        self.observe(client.name, f"{client.name}_ConnectionClosed")
        return reached

    def step(self, symbol):
        action = self.actions.get(symbol)
        if action is None:
            raise UnknownInput("not an input of the broker's alphabet")
        with self.lock:
            self.window = {"c1": [], "c2": []}
            self.window_start = time.monotonic()
            self.awaited = None
        try:
            if action():
                if self.awaited is not None and not self.answer.wait(ANSWER_TIMEOUT):
                    self.log.warning("no answer to %s within %.0f s", symbol, ANSWER_TIMEOUT)
                time.sleep(self.options.settle)
        finally:
            with self.lock:
                seen, self.window, self.awaited = self.window, None, None
        if not seen["c1"] and not seen["c2"]:
            return []
        if self.options.unordered:
            seen = {name: sorted(packets) for name, packets in seen.items()}
        return [self.symbol(seen)]

    def reset(self):
        """Both clients gone without wills, the retained message cleared."""
        with self.lock:
            self.window = {"c1": [], "c2": []}  # what the old connections still say is dropped
            self.window_start = time.monotonic()
        try:
            for client in (self.c1, self.c2):
                client.close(polite=True)
            self.clear_retained()
            time.sleep(self.options.settle)
        finally:
            with self.lock:
                dropped, self.window = self.window, None
        # Closing politely makes the broker send nothing: what came was late.
        for text in dropped["c1"] + dropped["c2"]:
            self.log.warning("%s came after the settle time (dropped by the reset): a larger --settle may be needed", text)

    def clear_retained(self):
        """Publishes an empty retained message through a connection of its own.

        RabbitMQ (3.10) may close that connection before the PUBACK: when a
        queue of a client that has just disconnected refuses the message, its
        MQTT reader fails on the refusal. The clearing is then tried again
        after a pause, up to RESET_TRIES times."""
        host, port = self.options.host, self.options.port
        for attempt in range(1, RESET_TRIES + 1):
            try:
                with socket.create_connection((host, port), timeout=CONNECT_TIMEOUT) as sock:
                    sock.settimeout(CONNECT_TIMEOUT)
                    sock.sendall(wire.connect("primer-reset", clean=True))
                    self.expect(sock, wire.CONNACK)
                    sock.sendall(wire.publish(TOPIC, b"", qos=1, retain=True, packet_id=1))
                    self.expect(sock, wire.PUBACK)
                    sock.sendall(wire.disconnect())
                    return
            except (OSError, wire.ProtocolError) as error:
                raise AdapterError(f"cannot clear the retained message at {host}:{port}: {error}") from None
            except ClosedEarly as error:
                if attempt == RESET_TRIES:
                    raise AdapterError(f"cannot clear the retained message at {host}:{port}: {error}") from None
                self.log.warning("clearing the retained message: %s; trying again", error)
                time.sleep(max(self.options.settle, 0.05) * attempt)

    @staticmethod
    def expect(sock, kind):
        while True:
            packet = wire.read_packet(sock)
            if packet is None:
                raise ClosedEarly(f"the broker closed the connection before its {wire.NAMES[kind]}")
            if packet[0] == kind:
                return

    def close(self):
        for client in (self.c1, self.c2):
            client.close(polite=True)


if __name__ == "__main__":
    raise SystemExit(run(MqttAdapter))
