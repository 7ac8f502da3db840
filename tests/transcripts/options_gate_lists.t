# Gate names are taken as written between the commas: an empty name is a
# gate, a trailing comma adds none, and " LIQ" (with its blank) is not LIQ.
# LIQ therefore has no channel; with both lists non-empty every transition on
# it is reported at every expansion.
=== args
-s
8
-i
,SHIL
-o
 LIQ,CHOC,
=== stdin
C_INPUTS
C_INPUT\tevent=SHIL
C_OUTPUTS
C_INPUT\tevent=SHIL
C_OUTPUTS
C_STATE
=== stdout
A_DEBUG The seed given is 8
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING UnknownChannel: LIQ
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_WARNING UnknownChannel: LIQ
A_WARNING UnknownChannel: LIQ
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=CHOC\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATE_START
\t marquage = {unite 0}
{3}\s
{1}\s
A_STATE_END
A_QUIT
=== exit
0
