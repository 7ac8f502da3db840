# -d names the model's SHIL, declared as an input: the suspension event is on
# "out", so every SHIL of the model is an output that is a suspension event.
# Nothing is left to input, place 0 is not quiescent (its SHIL is an output),
# and the test may end where only SHIL can happen. With no input enabled the
# suggestion is the output channel whatever is asked.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
-d
shil
=== stdin
C_INPUTS
C_OUTPUTS
C_EOT
C_IOKIND\tiokind=input
C_IOKIND\tchannel=in
C_INPUT\tevent=SHIL
C_GETINPUT
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUTS
C_EOT
C_IOKIND
C_OUTPUT\tevent=LIQ
C_STATE
C_STATS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=SHIL\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_YES
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_INPUT_ERROR
A_GETINPUT_ERROR
A_OUTPUT_OK\tevent=SHIL\tchannel=out\tsuspension=1
A_OUTPUTS_START
A_EVENT\tevent=SHIL\tchannel=out\tsuspension=1
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_EOT_NO
A_IOKIND\tchannel=out\tiokind=output
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 1 #eventsmax 2 #eventsexp 2
A_QUIT
=== exit
0
