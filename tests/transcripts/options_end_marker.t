# "--" at the end of the options is accepted.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
--
=== stdin
C_INPUTS
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_QUIT
=== exit
0
