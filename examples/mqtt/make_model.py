#!/usr/bin/env python3
"""Writes mqtt.aut, the model of a broker that the adapter's two clients see,
from the rules of MQTT 3.1.1 (OASIS Standard, 29 October 2014) below.

  make_model.py            writes mqtt.aut beside this script
  make_model.py --check    exits 1 when mqtt.aut or README.md's rule table is not up to date
  make_model.py --rules    prints the rule table (Markdown) that README.md holds

A state is what the broker must remember: c1's connection and the kind of its
will, c2's connection and subscription, and whether a retained message may be
held on my_topic. Each input is answered by exactly one rule; a rule gives c1's
part of the answer, every order in which c2's packets may come, and the next
state. An answer in which neither client sees anything is no output: the model
is quiescent at once. Inputs are on gate In, outputs on gate Out, each written
as the symbol the adapter reads or writes (a name that is no plain name as 0x
and the hex of its bytes).
"""

import argparse
import collections
import itertools
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "mqtt.aut")
README = os.path.join(HERE, "README.md")

INPUTS = [
    "ConnectC1WithWill",
    "ConnectC1WithWillRetain",
    "ConnectC2",
    "DeleteRetainedC1",
    "DeleteRetainedC2",
    "SubscribeC2",
    "UnSubScribeC2",
    "DisconnectTCPC1",
    "DisconnectC1",
]

# The broker's state as the clients can tell it.
State = collections.namedtuple("State", "c1 c2 retained")
# c1: "off" (no connection), "will" (connected, will not retained), "retain" (connected, will retained)
# c2: "off", "on" (connected), "sub" (connected and subscribed to my_topic)
# retained: False (no retained message on my_topic), True (a retained "bye" that the broker may
#           still hold: a QoS 0 retained message may be discarded at any time)
INITIAL = State("off", "off", False)

WILL = "Pub(c2,my_topic,bye)"
EMPTY = "Pub(c2,my_topic,)"

# One way a rule may answer: c1's part, c2's packets in the order they come, the next state.
Answer = collections.namedtuple("Answer", "c1 c2 next")


class Rule:
    def __init__(self, name, inputs, when, then, text, clauses):
        self.name, self.inputs, self.when, self.then = name, inputs, when, then
        self.text, self.clauses = text, clauses


def orders(*packets):
    """Every order of c2's packets (the standard fixes none between them)."""
    return [list(order) for order in itertools.permutations(packets)]


def will_published(s, c1_after):
    """c1's connection ends without a DISCONNECT: its will is published on my_topic."""
    retained = s.retained or s.c1 == "retain"
    c2 = [WILL] if s.c2 == "sub" else []
    return [Answer(["c1_ConnectionClosed"], c2, State(c1_after, s.c2, retained))]


def c1_connect(retain):
    def then(s):
        return [Answer(["c1_ConnAck"], [], s._replace(c1="retain" if retain else "will"))]

    return then


def subscribe(s):
    if not s.retained:
        return [Answer([], ["c2_SubAck"], s._replace(c2="sub"))]
    # Held: sent with the SUBACK, in either order; discarded: the SUBACK alone, and no retained
    # message is left.
    kept = [Answer([], order, s._replace(c2="sub")) for order in orders("c2_SubAck", WILL)]
    return kept + [Answer([], ["c2_SubAck"], s._replace(c2="sub", retained=False))]


def delete_retained_c1(s):
    return [Answer(["c1_PubAck"], [EMPTY] if s.c2 == "sub" else [], s._replace(retained=False))]


def delete_retained_c2(s):
    if s.c2 == "sub":
        return [Answer([], order, s._replace(retained=False)) for order in orders("c2_PubAck", EMPTY)]
    return [Answer([], ["c2_PubAck"], s._replace(retained=False))]


C1_ON = ("will", "retain")
C2_ON = ("on", "sub")

RULES = [
    Rule(
        "connect-c1",
        ["ConnectC1WithWill"],
        lambda s: s.c1 == "off",
        c1_connect(False),
        "c1 not connected: the CONNECT is accepted with a CONNACK; the will (not retained) is stored",
        ["MQTT-3.1.4-4", "MQTT-3.2.0-1", "MQTT-3.1.2-8"],
    ),
    Rule(
        "connect-c1-retain",
        ["ConnectC1WithWillRetain"],
        lambda s: s.c1 == "off",
        c1_connect(True),
        "c1 not connected: the CONNECT is accepted with a CONNACK; the will (retained) is stored",
        ["MQTT-3.1.4-4", "MQTT-3.2.0-1", "MQTT-3.1.2-8"],
    ),
    Rule(
        "connect-c1-again",
        ["ConnectC1WithWill", "ConnectC1WithWillRetain"],
        lambda s: s.c1 in C1_ON,
        lambda s: will_published(s, "off"),
        "c1 connected: a second CONNECT is a protocol violation and c1 is disconnected; the will "
        "of the first CONNECT is published (to c2 if subscribed; retained if it was a retained will)",
        ["MQTT-3.1.0-2", "MQTT-4.8.0-1", "MQTT-3.1.2-8", "section 3.1.2.5", "MQTT-3.1.2-16", "MQTT-3.1.2-17"],
    ),
    Rule(
        "connect-c2",
        ["ConnectC2"],
        lambda s: s.c2 == "off",
        lambda s: [Answer([], ["c2_ConnAck"], s._replace(c2="on"))],
        "c2 not connected: the CONNECT is accepted with a CONNACK; a clean session holds no "
        "subscription",
        ["MQTT-3.1.4-4", "MQTT-3.2.0-1", "MQTT-3.1.2-6"],
    ),
    Rule(
        "connect-c2-again",
        ["ConnectC2"],
        lambda s: s.c2 in C2_ON,
        lambda s: [Answer([], ["c2_ConnectionClosed"], s._replace(c2="off"))],
        "c2 connected: a second CONNECT is a protocol violation and c2 is disconnected; its clean "
        "session and subscription end with the connection",
        ["MQTT-3.1.0-2", "MQTT-4.8.0-1", "MQTT-3.1.2-6"],
    ),
    Rule(
        "delete-retained-c1",
        ["DeleteRetainedC1"],
        lambda s: s.c1 in C1_ON,
        delete_retained_c1,
        "c1 connected: the QoS 1 PUBLISH is acknowledged with a PUBACK; the empty retained message "
        "removes the retained message and is delivered to c2 if subscribed",
        ["MQTT-3.3.4-1", "MQTT-3.3.1-10", "MQTT-3.3.1-11", "MQTT-3.3.5-1"],
    ),
    Rule(
        "delete-retained-c2",
        ["DeleteRetainedC2"],
        lambda s: s.c2 in C2_ON,
        delete_retained_c2,
        "c2 connected: as for c1; when c2 is subscribed it also receives its own empty message, "
        "before or after the PUBACK",
        ["MQTT-3.3.4-1", "MQTT-3.3.1-10", "MQTT-3.3.1-11", "MQTT-3.3.5-1"],
    ),
    Rule(
        "subscribe",
        ["SubscribeC2"],
        lambda s: s.c2 in C2_ON,
        subscribe,
        "c2 connected: a SUBACK; a held retained message is sent too (again, when the subscription "
        "is replaced), before or after the SUBACK; a QoS 0 retained message may have been "
        "discarded, and then only the SUBACK comes",
        ["MQTT-3.8.4-1", "MQTT-3.3.1-6", "MQTT-3.8.4-3", "MQTT-3.3.1-7", "section 3.8.4"],
    ),
    Rule(
        "unsubscribe",
        ["UnSubScribeC2"],
        lambda s: s.c2 in C2_ON,
        lambda s: [Answer([], ["c2_UnSubAck"], s._replace(c2="on"))],
        "c2 connected: an UNSUBACK, also when there was no subscription; the subscription ends",
        ["MQTT-3.10.4-4", "MQTT-3.10.4-5", "MQTT-3.10.4-1", "MQTT-3.10.4-2"],
    ),
    Rule(
        "disconnect-tcp-c1",
        ["DisconnectTCPC1"],
        lambda s: s.c1 in C1_ON,
        lambda s: will_published(s, "off"),
        "c1 connected: closing the connection without DISCONNECT publishes the will (to c2 if "
        "subscribed; retained if it was a retained will)",
        ["MQTT-3.1.2-8", "section 3.1.2.5", "MQTT-3.1.2-10", "MQTT-3.1.2-16", "MQTT-3.1.2-17", "MQTT-3.3.1-5"],
    ),
    Rule(
        "disconnect-c1",
        ["DisconnectC1"],
        lambda s: s.c1 in C1_ON,
        lambda s: [Answer(["c1_ConnectionClosed"], [], s._replace(c1="off"))],
        "c1 connected: after a DISCONNECT the client closes the connection and the will is "
        "discarded, not published",
        ["MQTT-3.14.4-1", "MQTT-3.14.4-3", "MQTT-3.1.2-10"],
    ),
    Rule(
        "c1-not-connected",
        ["DeleteRetainedC1", "DisconnectTCPC1", "DisconnectC1"],
        lambda s: s.c1 == "off",
        lambda s: [Answer(["c1_ConnectionClosed"], [], s)],
        "c1 not connected: nothing is sent; the adapter answers c1_ConnectionClosed",
        ["adapter"],
    ),
    Rule(
        "c2-not-connected",
        ["DeleteRetainedC2", "SubscribeC2", "UnSubScribeC2"],
        lambda s: s.c2 == "off",
        lambda s: [Answer([], ["c2_ConnectionClosed"], s)],
        "c2 not connected: nothing is sent; the adapter answers c2_ConnectionClosed",
        ["adapter"],
    ),
]


def rule_for(state, symbol):
    """The one rule for this state and input."""
    rules = [rule for rule in RULES if symbol in rule.inputs and rule.when(state)]
    if len(rules) != 1:
        names = ", ".join(rule.name for rule in rules) or "none"
        raise SystemExit(f"make_model: {len(rules)} rules for {symbol} in {state}: {names}")
    return rules[0]


def answers(state, symbol):
    """The answers the rule for this state and input allows."""
    return rule_for(state, symbol).then(state)


def output_symbol(answer):
    if not answer.c1 and not answer.c2:
        return None
    return "__".join(answer.c1 or ["Empty"]) + "__" + "__".join(answer.c2 or ["Empty"])


PLAIN = re.compile(r"[A-Za-z0-9](?:[A-Za-z0-9_]*[A-Za-z0-9])?")


def event(gate, symbol):
    """The symbol as an event value: a plain name as it is, anything else as 0x and hex."""
    plain = (
        PLAIN.fullmatch(symbol)
        and not re.fullmatch(r"0[xX][0-9A-Fa-f]*", symbol)
        and symbol.lower() not in ("of", "ofsort")
    )
    return f"{gate} !{symbol if plain else '0x' + symbol.encode('utf-8').hex()}"


def symbol_of(text):
    """The symbol an event stands for (`Out !0x...` -> its bytes); a symbol stays as it is."""
    gate, sep, value = text.partition("!")
    if not sep or gate.strip() not in ("In", "Out"):
        return text.strip()
    values = [v.strip() for v in value.split("!")]
    decoded = [bytes.fromhex(v[2:]).decode("utf-8") if re.fullmatch(r"0[xX][0-9A-Fa-f]*", v) else v for v in values]
    return "|".join(decoded)


def build():
    """The model as .aut text: stable states first as met, each followed by its steps."""
    numbers = {INITIAL: 0}
    queue = collections.deque([INITIAL])
    transitions = []

    def number(node):
        if node not in numbers:
            numbers[node] = len(numbers)
            if isinstance(node, State):
                queue.append(node)

    while queue:
        state = queue.popleft()
        for symbol in INPUTS:
            outcome = answers(state, symbol)
            if any(output_symbol(answer) is None for answer in outcome):
                if len(outcome) != 1:
                    raise SystemExit(f"make_model: {symbol} in {state} may be silent or not")
                transitions.append((state, event("In", symbol), outcome[0].next))
                number(outcome[0].next)
                continue
            middle = ("after", state, symbol)
            number(middle)
            transitions.append((state, event("In", symbol), middle))
            for answer in outcome:
                transitions.append((middle, event("Out", output_symbol(answer)), answer.next))
                number(answer.next)
    count = len(numbers)
    lines = [f"des (0, {len(transitions)}, {count})"]
    for source, label, target in transitions:
        lines.append(f'({numbers[source]}, "{label}", {numbers[target]})')
    return "\n".join(lines) + "\n"


def rule_table():
    lines = ["| rule | inputs | what the broker does | clauses |", "|---|---|---|---|"]
    for rule in RULES:
        clauses = ", ".join(f"`{c}`" if c.startswith("MQTT") else c for c in rule.clauses)
        inputs = ", ".join(f"`{i}`" for i in rule.inputs)
        lines.append(f"| {rule.name} | {inputs} | {rule.text} | {clauses} |")
    return "\n".join(lines) + "\n"


BEGIN = "<!-- rules: make_model.py --rules -->\n"
END = "<!-- end of rules -->\n"


def readme_table(text):
    if BEGIN not in text or END not in text:
        return None
    return text.split(BEGIN, 1)[1].split(END, 1)[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="check mqtt.aut and README.md, write nothing")
    parser.add_argument("--rules", action="store_true", help="print the rule table")
    options = parser.parse_args()
    if options.rules:
        sys.stdout.write(rule_table())
        return 0
    model = build()
    if options.check:
        stale = []
        with open(MODEL, encoding="utf-8") as file:
            if file.read() != model:
                stale.append(f"{MODEL} is not what make_model.py writes: run it")
        with open(README, encoding="utf-8") as file:
            if readme_table(file.read()) != rule_table():
                stale.append(f"{README}: the rule table differs from make_model.py --rules")
        for line in stale:
            print(f"make_model: {line}", file=sys.stderr)
        return 1 if stale else 0
    with open(MODEL, "w", encoding="utf-8") as file:
        file.write(model)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
