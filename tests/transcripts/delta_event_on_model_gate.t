# The suspension event named by -d is the model's own LIQ. Gate names keep
# the spelling met first: "liq" from the input list, read before -d. LIQ is
# on "out" from the start, so its label is never looked up in the gate lists
# (no draw, although the input list names it) and takes the kind of "out": it
# is an output that is a suspension event, listed with suspension=1, never an
# input. Quiescent states (places 0 and 2) add their copies to the LIQ that
# the model's own transitions lead to place 0. Delta is an ordinary event
# now, still on "out".
#
# Seed 1 draws: 16838 puts SHIL on "in" at start; the three suggestions after
# the input draw 5758 (1: inputs) 10113, 17515 (2: outputs) 31051, 5627 (1:
# inputs) 23010; after quiescence on "out" a suggestion draws only the input
# channel, 7419; the step to {1,2,3} meets CHOC and draws 16212 for it.
#
# History numbers: place 0 is 0, places 2 and 3 get 1 and 2 after SHIL, and
# place 1 gets 3 after the second SHIL. Superstate identifiers are given in
# the order of the first request: {0,2} is 0, {1,2,3} is 1. The last LIQ
# reaches place 0 twice (from places 1 and 3): one match.
=== args
-s
1
-i
SHIL,liq
-o
CHOC
-d
Liq
=== stdin
C_OUTPUTS
C_INPUTS
C_STATS
C_INPUT\tevent=SHIL
C_INPUTS
C_OUTPUTS
C_IOKIND
C_IOKIND
C_IOKIND
C_OUTPUT\tevent=LIQ\tsuspension=0
C_OUTPUT\tevent=Delta\tchannel=out
C_INPUT\tevent=delta\tchannel=in
C_OUTPUT\tevent=Delta\tsuspension=1
C_OUTPUT\tchannel=out\tsuspension=1
C_STATE
C_STATEID
C_STATS
C_IOKIND
C_INPUT\tevent=SHIL
C_STATEID
C_STATS
C_OUTPUTS
C_OUTPUT\tevent=LIQ\tchannel=out\tsuspension=1
C_STATS
C_STATEID
C_EOT
=== stdout
A_DEBUG The seed given is 1
A_OUTPUTS_START
A_EVENT\tevent=liq\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 1 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 2
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=liq\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_ERROR Inconsistency: event and suspension fields contradict each other
A_OUTPUT_ERROR
A_ERROR Inconsistency: event and channel fields contradict each other
A_ERROR Inconsistency: event and suspension fields contradict each other
A_OUTPUT_OK\tevent=liq\tchannel=out\tsuspension=1
A_STATE_START
\t marquage = {unite 0}
{0}\s
{2}\s
A_STATE_END
A_STATEID super=0\tinit=0-1\ttrans=
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 3
A_IOKIND\tchannel=in\tiokind=input
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATEID super=1\tinit=1-3\ttrans=
A_STATS\t #statesini 3 #statesall 3 #statesexp 3 #statesmaxrun 3 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 3 #eventsexp 6
A_OUTPUTS_START
A_EVENT\tevent=CHOC\tchannel=out\tsuspension=0
A_EVENT\tevent=liq\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_OK\tevent=liq\tchannel=out\tsuspension=1
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 3 #statesmatchini 1 #statesmatchexp 0 #statesmatchall 1 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 3
A_STATEID super=0\tinit=0-1\ttrans=
A_EOT_NO
A_QUIT
=== stderr
bufrealloc(0, 0, 40)
=== exit
0
