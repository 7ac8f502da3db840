# Under traces quiescence is never observable: no suspension event in the
# outputs, an observed quiescence is refused, and an output must be named.
=== args
-s
3
-S
traces
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_OUTPUTS
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUT
C_EOT
C_INPUT\tevent=SHIL
C_OUTPUTS
C_OUTPUT\tevent=LIQ
C_STATE
C_GETINPUT\tchannel=in
C_STATS
=== stdout
A_DEBUG The seed given is 3
A_OUTPUTS_START
A_OUTPUTS_END
A_OUTPUT_ERROR
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_EOT_NO
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 1 #eventsmax 2 #eventsexp 2
A_QUIT
=== exit
0
