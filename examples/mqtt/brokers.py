#!/usr/bin/env python3
"""Starts an MQTT broker on a free port of 127.0.0.1 for a test, and stops it.

    with start("mosquitto", work_dir) as broker:   # broker.port, broker.version
        ...

Each broker gets a generated configuration in a temporary folder, is waited
for until it accepts an MQTT connection, and is stopped by its process id at
the end, also when the test fails or is ended by SIGTERM or SIGINT
(`stop_on_signals()` turns those signals into an exception that unwinds the
`with`). Nothing is left running: each broker runs in a process group of its
own, which gets SIGTERM and then SIGKILL.

Brokers: `mosquitto` (Debian's /usr/sbin/mosquitto), `aedes` (the npm package,
installed into build/mqtt-node/ on first use and run with the installed node),
`rabbitmq` (Debian's rabbitmq-server with its MQTT plugin, as a node of its own
with its own epmd).

    brokers.py NAME        starts the broker, prints its port and version, runs until Ctrl-C
"""

import atexit
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mqtt_wire  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
NODE_DIR = os.path.join(ROOT, "build", "mqtt-node")
AEDES_VERSION = "1.2.0"
MOSQUITTO = "/usr/sbin/mosquitto"
RABBITMQ_BIN = "/usr/lib/rabbitmq/bin"
NAMES = ("mosquitto", "aedes", "rabbitmq")


class BrokerError(Exception):
    """A broker that is missing, does not start, or does not accept connections."""


class Stopped(KeyboardInterrupt):
    """SIGTERM or SIGINT while a broker runs (a KeyboardInterrupt, so that test
    runners let it through as they do Ctrl-C)."""


# Every broker started and not yet stopped, for stop_all().
_running = []


def stop_all():
    """Stops every broker this process started; also called at its exit."""
    for broker in list(_running):
        broker.stop()


atexit.register(stop_all)


def stop_on_signals():
    """Makes SIGTERM and SIGINT raise Stopped in the main thread, so that the
    brokers started in `with` blocks are stopped on the way out."""

    def handler(signum, frame):
        raise Stopped(signal.Signals(signum).name)

    signal.signal(signal.SIGTERM, handler)
    signal.signal(signal.SIGINT, handler)


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def available(name):
    """None when the broker can run here, else why not."""
    if name == "mosquitto":
        return None if os.access(MOSQUITTO, os.X_OK) else f"{MOSQUITTO} is missing (apt-get install mosquitto)"
    if name == "aedes":
        missing = [tool for tool in ("node", "npm") if shutil.which(tool) is None]
        return f"{' and '.join(missing)} missing (apt-get install nodejs npm)" if missing else None
    if name == "rabbitmq":
        needed = [os.path.join(RABBITMQ_BIN, "rabbitmq-server"), "/usr/bin/epmd"]
        missing = [path for path in needed if not os.access(path, os.X_OK)]
        return f"{', '.join(missing)} missing (apt-get install rabbitmq-server)" if missing else None
    return f"unknown broker '{name}' (known: {', '.join(NAMES)})"


class Process:
    """A program in a process group of its own, its output in a log file."""

    def __init__(self, command, log_path, env=None, cwd=None):
        self.log_path = log_path
        with open(log_path, "ab") as log:
            self.popen = subprocess.Popen(
                command,
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=subprocess.STDOUT,
                env=env,
                cwd=cwd,
                start_new_session=True,
            )
        self.pid = self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def stop(self, grace=10.0):
        """SIGTERM to the group, SIGKILL after `grace` seconds; waits for the end."""
        for signum, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 10.0)):
            try:
                os.killpg(self.pid, signum)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(timeout=wait)
                # The group may outlive its leader: end what is left of it.
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(self.pid, signal.SIGKILL)
                return
            except subprocess.TimeoutExpired:
                continue

    def log_tail(self, lines=15):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as file:
                return "".join(file.readlines()[-lines:])
        except OSError:
            return ""


class Broker:
    name = "broker"

    def __init__(self, work_dir):
        self.dir = tempfile.mkdtemp(prefix=f"{self.name}-", dir=work_dir)
        self.port = free_port()
        self.host = "127.0.0.1"
        self.processes = []
        self.version = "?"

    def __enter__(self):
        try:
            self.start()
            self.wait_until_ready()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def spawn(self, command, log_name, env=None, cwd=None):
        if self not in _running:
            _running.append(self)
        process = Process(command, os.path.join(self.dir, log_name), env=env, cwd=cwd)
        self.processes.append(process)
        return process

    def wait_until_ready(self, limit=120.0):
        end = time.monotonic() + limit
        main = self.processes[-1]
        while time.monotonic() < end:
            if not main.alive():
                raise BrokerError(f"{self.name} ended at start:\n{main.log_tail()}")
            if mqtt_wire.accepts_connections(self.host, self.port):
                return
            time.sleep(0.2)
        raise BrokerError(f"{self.name} did not accept connections within {limit:.0f} s:\n{main.log_tail()}")

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
        if self in _running:
            _running.remove(self)


class Mosquitto(Broker):
    name = "mosquitto"

    def start(self):
        config = os.path.join(self.dir, "mosquitto.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
            file.write("log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n")
        help_text = subprocess.run([MOSQUITTO, "-h"], capture_output=True, text=True).stdout
        self.version = help_text.split("version", 1)[1].split()[0] if "version" in help_text else "?"
        self.spawn([MOSQUITTO, "-c", config], "mosquitto.log")


AEDES_SERVER = """\
// An aedes broker on 127.0.0.1:PORT: node server.mjs PORT AEDES_JS_PATH
import net from 'node:net'
import { pathToFileURL } from 'node:url'
const { Aedes } = await import(pathToFileURL(process.argv[3]).href)
const aedes = await Aedes.createBroker()
const server = net.createServer(aedes.handle)
server.listen(Number(process.argv[2]), '127.0.0.1', () => console.log('listening'))
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => server.close(() => aedes.close(() => process.exit(0))))
}
"""


def install_aedes(log=sys.stderr):
    """Installs aedes into build/mqtt-node/ unless it is there; returns the path of aedes.js."""
    package = os.path.join(NODE_DIR, "node_modules", "aedes")
    entry = os.path.join(package, "aedes.js")
    try:
        with open(os.path.join(package, "package.json"), encoding="utf-8") as file:
            if json.load(file).get("version") == AEDES_VERSION and os.path.exists(entry):
                return entry
    except (OSError, ValueError):
        pass
    os.makedirs(NODE_DIR, exist_ok=True)
    print(f"brokers: installing aedes {AEDES_VERSION} into {NODE_DIR}", file=log)
    result = subprocess.run(
        ["npm", "install", "--no-audit", "--no-fund", "--prefix", NODE_DIR, f"aedes@{AEDES_VERSION}"],
        capture_output=True,
        text=True,
        timeout=600,
    )
    if result.returncode != 0 or not os.path.exists(entry):
        raise BrokerError(f"npm could not install aedes {AEDES_VERSION}:\n{result.stderr[-2000:]}")
    return entry


class AedesBroker(Broker):
    name = "aedes"

    def start(self):
        entry = install_aedes()
        with open(os.path.join(os.path.dirname(entry), "package.json"), encoding="utf-8") as file:
            self.version = json.load(file)["version"]
        script = os.path.join(self.dir, "server.mjs")
        with open(script, "w", encoding="utf-8") as file:
            file.write(AEDES_SERVER)
        self.spawn(["node", script, str(self.port), entry], "aedes.log")


class RabbitMQ(Broker):
    name = "rabbitmq"

    def start(self):
        d = self.dir
        amqp_port, dist_port, epmd_port = free_port(), free_port(), free_port()
        self.node = f"primer-mqtt-{self.port}@localhost"
        with open(os.path.join(d, "rabbitmq.conf"), "w", encoding="utf-8") as file:
            file.write(
                f"listeners.tcp.default = 127.0.0.1:{amqp_port}\n"
                f"mqtt.listeners.tcp.default = 127.0.0.1:{self.port}\n"
                "mqtt.allow_anonymous = true\n"
                "mqtt.default_user = guest\n"
                "mqtt.default_pass = guest\n"
                "log.console = true\n"
                "log.file = false\n"
            )
        with open(os.path.join(d, "enabled_plugins"), "w", encoding="utf-8") as file:
            file.write("[rabbitmq_mqtt].\n")
        open(os.path.join(d, "rabbitmq-env.conf"), "w").close()
        self.env = dict(
            os.environ,
            HOME=d,
            RABBITMQ_BASE=d,
            RABBITMQ_CONF_ENV_FILE=os.path.join(d, "rabbitmq-env.conf"),
            RABBITMQ_CONFIG_FILE=os.path.join(d, "rabbitmq.conf"),
            RABBITMQ_ADVANCED_CONFIG_FILE=os.path.join(d, "advanced.config"),
            RABBITMQ_ENABLED_PLUGINS_FILE=os.path.join(d, "enabled_plugins"),
            RABBITMQ_MNESIA_BASE=os.path.join(d, "mnesia"),
            RABBITMQ_LOG_BASE=os.path.join(d, "log"),
            RABBITMQ_PID_FILE=os.path.join(d, "rabbitmq.pid"),
            RABBITMQ_NODENAME=self.node,
            RABBITMQ_DIST_PORT=str(dist_port),
            ERL_EPMD_PORT=str(epmd_port),
            RABBITMQ_LOGS="-",
        )
        # An epmd of its own, on its own port, so that stopping it touches no other node.
        self.spawn(["/usr/bin/epmd", "-port", str(epmd_port)], "epmd.log", env=self.env)
        self.version = self.find_version()
        self.spawn([os.path.join(RABBITMQ_BIN, "rabbitmq-server")], "rabbitmq.log", env=self.env, cwd=d)

    @staticmethod
    def find_version():
        lib = "/usr/lib/rabbitmq/lib"
        with contextlib.suppress(OSError):
            for entry in os.listdir(lib):
                if entry.startswith("rabbitmq_server-"):
                    return entry.split("-", 1)[1]
        return "?"

    def stop(self):
        if self.processes and len(self.processes) > 1 and self.processes[-1].alive():
            with contextlib.suppress(subprocess.TimeoutExpired, OSError):
                subprocess.run(
                    [os.path.join(RABBITMQ_BIN, "rabbitmqctl"), "-n", self.node, "stop"],
                    env=self.env,
                    capture_output=True,
                    timeout=60,
                )
        super().stop()


KINDS = {"mosquitto": Mosquitto, "aedes": AedesBroker, "rabbitmq": RabbitMQ}


def start(name, work_dir=None):
    """A broker to use in a `with` block (started on entering it)."""
    reason = available(name)
    if reason is not None:
        raise BrokerError(reason)
    return KINDS[name](work_dir)


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in NAMES:
        print(f"usage: brokers.py {{{','.join(NAMES)}}}", file=sys.stderr)
        return 2
    stop_on_signals()
    work = tempfile.mkdtemp(prefix="mqtt-broker-")
    try:
        with start(sys.argv[1], work) as broker:
            print(f"{broker.name} {broker.version} on {broker.host}:{broker.port} (Ctrl-C stops it)", flush=True)
            while True:
                time.sleep(3600)
    except Stopped:
        return 0
    except BrokerError as error:
        print(f"brokers: {error}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    raise SystemExit(main())
