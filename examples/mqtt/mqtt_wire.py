"""A tiny MQTT 3.1.1 codec: the packets a client of the adapter sends and reads.

Only what the adapter needs: CONNECT (with a will), PUBLISH, PUBACK, SUBSCRIBE,
UNSUBSCRIBE, DISCONNECT out; any packet in, read whole from a socket.
"""

import socket
import struct

CONNECT, CONNACK, PUBLISH, PUBACK, PUBREC, PUBREL, PUBCOMP = 1, 2, 3, 4, 5, 6, 7
SUBSCRIBE, SUBACK, UNSUBSCRIBE, UNSUBACK, PINGREQ, PINGRESP, DISCONNECT = 8, 9, 10, 11, 12, 13, 14

NAMES = {
    CONNECT: "Connect",
    CONNACK: "ConnAck",
    PUBLISH: "Publish",
    PUBACK: "PubAck",
    PUBREC: "PubRec",
    PUBREL: "PubRel",
    PUBCOMP: "PubComp",
    SUBSCRIBE: "Subscribe",
    SUBACK: "SubAck",
    UNSUBSCRIBE: "UnSubscribe",
    UNSUBACK: "UnSubAck",
    PINGREQ: "PingReq",
    PINGRESP: "PingResp",
    DISCONNECT: "Disconnect",
}


class ProtocolError(Exception):
    """The peer sent bytes that are no MQTT packet."""


def _string(text):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if len(data) > 0xFFFF:
        raise ValueError("string longer than 65535 bytes")
    return struct.pack("!H", len(data)) + data


def _remaining_length(length):
    if length > 268435455:
        raise ValueError("packet too long")
    out = bytearray()
    while True:
        byte, length = length % 128, length // 128
        out.append(byte | (0x80 if length else 0))
        if not length:
            return bytes(out)


def _packet(kind, flags, body):
    return bytes([kind << 4 | flags]) + _remaining_length(len(body)) + body


def connect(client_id, clean=True, keepalive=0, will=None):
    """will: (topic, payload bytes, qos, retain) or None."""
    flags = 0x02 if clean else 0
    payload = _string(client_id)
    if will is not None:
        topic, message, qos, retain = will
        flags |= 0x04 | (qos << 3) | (0x20 if retain else 0)
        payload += _string(topic) + _string(message)
    header = _string("MQTT") + bytes([4, flags]) + struct.pack("!H", keepalive)
    return _packet(CONNECT, 0, header + payload)


def publish(topic, payload, qos=0, retain=False, packet_id=None):
    body = _string(topic)
    if qos:
        body += struct.pack("!H", packet_id)
    return _packet(PUBLISH, (qos << 1) | (1 if retain else 0), body + bytes(payload))


def puback(packet_id):
    return _packet(PUBACK, 0, struct.pack("!H", packet_id))


def subscribe(packet_id, topic, qos=0):
    return _packet(SUBSCRIBE, 0x2, struct.pack("!H", packet_id) + _string(topic) + bytes([qos]))


def unsubscribe(packet_id, topic):
    return _packet(UNSUBSCRIBE, 0x2, struct.pack("!H", packet_id) + _string(topic))


def disconnect():
    return _packet(DISCONNECT, 0, b"")


def _read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_packet(sock):
    """Reads one packet: (kind, flags, body), or None at the end of the connection."""
    first = _read_exactly(sock, 1)
    if first is None:
        return None
    length, multiplier = 0, 1
    for _ in range(4):
        byte = _read_exactly(sock, 1)
        if byte is None:
            return None
        length += (byte[0] & 0x7F) * multiplier
        multiplier *= 128
        if not byte[0] & 0x80:
            break
    else:
        raise ProtocolError("remaining length longer than 4 bytes")
    body = _read_exactly(sock, length) if length else b""
    if body is None:
        return None
    return first[0] >> 4, first[0] & 0x0F, body


def parse_publish(flags, body):
    """(topic, payload bytes, qos, retain, packet id or None) of a PUBLISH body."""
    qos = (flags >> 1) & 3
    if len(body) < 2:
        raise ProtocolError("PUBLISH without a topic")
    (size,) = struct.unpack("!H", body[:2])
    topic = body[2 : 2 + size].decode("utf-8", errors="replace")
    rest = body[2 + size :]
    packet_id = None
    if qos:
        if len(rest) < 2:
            raise ProtocolError("PUBLISH without a packet identifier")
        (packet_id,) = struct.unpack("!H", rest[:2])
        rest = rest[2:]
    return topic, rest, qos, bool(flags & 1), packet_id


def accepts_connections(host, port, timeout=1.0):
    """True when a CONNECT on host:port gets a CONNACK that accepts it."""
    try:
        with socket.create_connection((host, port), timeout=timeout) as sock:
            sock.settimeout(timeout)
            sock.sendall(connect("primer-probe"))
            packet = read_packet(sock)
            if packet is None or packet[0] != CONNACK or len(packet[2]) != 2:
                return False
            sock.sendall(disconnect())
            return packet[2][1] == 0
    except (OSError, ProtocolError):
        return False
