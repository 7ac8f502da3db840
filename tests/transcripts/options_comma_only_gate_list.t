# The input list "," holds one gate with the empty name, so it is not empty:
# no warning, and SHIL, now declared nowhere while both lists hold a gate, is
# reported for each of its two transitions at start. With no input enabled
# the suggestion is the output channel (seed 5: one draw, 18655) and the test
# may end.
=== args
-s
5
-i
,
-o
LIQ,CHOC
=== stdin
C_INPUTS
C_OUTPUTS
C_IOKIND\tchannel=in
C_EOT
C_INPUT\tevent=SHIL
C_OUTPUT\tchannel=out\tsuspension=1
=== stdout
A_DEBUG The seed given is 5
A_WARNING UnknownChannel: SHIL
A_WARNING UnknownChannel: SHIL
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_IOKIND\tchannel=out\tiokind=output
A_EOT_YES
A_INPUT_ERROR
A_WARNING UnknownChannel: SHIL
A_WARNING UnknownChannel: SHIL
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_QUIT
=== exit
0
