# Quiescence observed where the superstate allows it and refused where an
# output must come. Place 2 has only an input, place 1 offers CHOC and LIQ,
# place 0 only SHIL.
=== args
-s
2
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUT\tchannel=out\tsuspension=1
C_STATEID
C_INPUT\tevent=SHIL
C_STATE
C_OUTPUT\tchannel=out\tsuspension=1
C_STATE
C_INPUT\tevent=SHIL
C_STATE
C_OUTPUTS
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUT\tevent=Delta
C_EOT
C_OUTPUT\tevent=CHOC\tchannel=out\tsuspension=0
C_STATE
C_OUTPUTS
C_EOT
C_STATEID
C_STATS
C_QUIT
=== stdout
A_DEBUG The seed given is 2
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATEID super=0\tinit=0\ttrans=
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{2}\s
{3}\s
A_STATE_END
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATE_START
\t marquage = {unite 0}
{2}\s
A_STATE_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{1}\s
A_STATE_END
A_OUTPUTS_START
A_EVENT\tevent=CHOC\tchannel=out\tsuspension=0
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_ERROR
A_OUTPUT_ERROR
A_EOT_NO
A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_NO
A_STATEID super=0\tinit=0\ttrans=
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 2
A_QUIT
=== exit
0
