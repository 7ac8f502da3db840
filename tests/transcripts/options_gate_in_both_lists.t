# A gate in both lists is an output gate, whatever the letter case of either
# spelling; it prints as first spelled, here in the input list, which is
# read before the output list.
=== args
-s
1
-i
SHIL,liq
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent=SHIL
C_OUTPUTS
C_INPUTS
C_INPUT\tevent=LIQ
C_OUTPUT\tevent=Liq\tchannel=out\tsuspension=0
=== stdout
A_DEBUG The seed given is 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=liq\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_INPUT_ERROR
A_OUTPUT_OK\tevent=liq\tchannel=out\tsuspension=0
A_QUIT
=== exit
0
