# hide.aut with nothing hidden and H in neither gate list: H ! x is reported
# as a label without channel, and state 0, with an input and H ! x only, is
# quiescent.
=== args
-s
1
-i
IN
-o
OUT
=== stdin
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_WARNING UnknownChannel: H ! x
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_QUIT
