# hide.aut with nothing hidden and H declared as an output gate: at start the
# menu offers H ! x; from state 2 the bare H.
=== args
-s
1
-i
IN
-o
OUT,H
=== stdin
C_INPUTS
C_OUTPUTS
C_STATE
C_INPUT\tevent=IN !a
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=IN ! a\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=H ! x\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATE_START
\t state number
0\s
A_STATE_END
A_INPUT_OK\tevent=IN ! a\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=H\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
