# Under traces no state is ever quiescent, but the suspension event named by
# -d is the model's CHOC: it is listed among the outputs where the model
# offers it (with suspension=1), observing "quiescence" is that CHOC, and the
# step on it counts as quiescence observed for the suggestion (the next one
# picks the input channel). Seed 100 draws 12662 for SHIL's channel, 23392
# for LIQ's and then 22561 for the input channel; were quiescence not
# recorded, 22561 would choose the outputs.
=== args
-s
100
-S
traces
-i
SHIL
-o
LIQ,CHOC
-d
CHOC
=== stdin
C_OUTPUTS
C_INPUT\tevent=SHIL
C_OUTPUT\tchannel=out\tsuspension=1
C_INPUT\tevent=SHIL
C_OUTPUTS
C_EOT
C_OUTPUT\tevent=CHOC\tsuspension=0
C_OUTPUT\tchannel=out\tsuspension=1
C_IOKIND
C_STATE
=== stdout
A_DEBUG The seed given is 100
A_OUTPUTS_START
A_OUTPUTS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUT_ERROR
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_EVENT\tevent=CHOC\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_NO
A_ERROR Inconsistency: event and suspension fields contradict each other
A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=1
A_IOKIND\tchannel=in\tiokind=input
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_QUIT
=== exit
0
