# A whole session on the built-in model under the default strategy ioco.
# Seed 1: the first draws are 16838, 5758, 10113. The first expansion meets
# SHIL and draws once to put it on "in"; the expansion after the input meets
# LIQ and draws once to put it on "out". The answers do not depend on them.
# After the observed quiescence the suggestion without fields picks from the
# input channels only.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_CHANNELS
C_INPUTS
C_OUTPUTS
C_EOT
C_INPUT\tevent=SHIL
C_OUTPUTS
C_STATEID
C_STATE
C_STATS
C_OUTPUT\tchannel=out\tsuspension=1
C_STATEID
C_IOKIND
C_GETINPUT
C_EOT
C_QUIT
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_NO
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATEID super=0\tinit=1-2\ttrans=
A_STATE_START
\t marquage = {unite 0}
{2}\s
{3}\s
A_STATE_END
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 2 #eventsexp 3
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATEID super=1\tinit=1\ttrans=
A_IOKIND\tchannel=in\tiokind=input
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_EOT_NO
A_QUIT
=== stderr
bufrealloc(0, 0, 40)
=== exit
0
