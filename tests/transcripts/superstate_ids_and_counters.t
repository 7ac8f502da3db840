# Superstate identifiers and counters over a walk through the model (ioco).
# History numbers: place 0 is 0; after the first SHIL the states of {2,3}
# are numbered in table order, place 2 as 1 and place 3 as 2; place 1 gets 3
# when first reached. The second SHIL leads from place 3 to 3 and from
# place 2 to 1; the successor list is newest first, so the table holds place
# 3, then place 1. LIQ from {3,1} reaches place 0 from both states: one
# state, one match. Identifiers are given in the order of the first request
# and a superstate met again keeps its identifier. "#statesmaxrun" keeps the
# largest superstate; "#eventsexp" counts the transitions of all states,
# "#eventsmax" those of the busiest one; the suspension event is counted in
# "#events" but is no transition. The range-text buffer is grown once, on the
# first request.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_STATEID
C_INPUT\tevent=SHIL
C_STATS
C_STATEID
C_INPUT\tevent=SHIL
C_STATS
C_STATEID
C_STATE
C_OUTPUT\tevent=LIQ
C_STATS
C_STATEID
C_INPUT\tevent=SHIL
C_STATEID
C_OUTPUT\tchannel=out\tsuspension=1
C_STATS
C_STATEID
C_OUTPUT\tchannel=out\tsuspension=1
C_STATEID
C_INPUT\tevent=SHIL
C_STATEID
C_OUTPUT\tevent=CHOC
C_STATEID
C_STATS
C_INPUT\tevent=SHIL
C_INPUT\tevent=SHIL
C_STATEID
=== stdout
A_DEBUG The seed given is 1
A_STATEID super=0\tinit=0\ttrans=
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 2 #eventsexp 3
A_STATEID super=1\tinit=1-2\ttrans=
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 3 #eventsexp 5
A_STATEID super=2\tinit=2-3\ttrans=
A_STATE_START
\t marquage = {unite 0}
{3}\s
{1}\s
A_STATE_END
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 1 #statesmatchexp 0 #statesmatchall 1 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 2
A_STATEID super=0\tinit=0\ttrans=
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATEID super=1\tinit=1-2\ttrans=
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 1 #eventsexp 1
A_STATEID super=3\tinit=1\ttrans=
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATEID super=3\tinit=1\ttrans=
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATEID super=4\tinit=3\ttrans=
A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0
A_STATEID super=0\tinit=0\ttrans=
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 2
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATEID super=2\tinit=2-3\ttrans=
A_QUIT
=== stderr
bufrealloc(0, 0, 40)
=== exit
0
