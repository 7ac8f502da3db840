# A model of one state and no transitions (no labels either): the initial
# state is a sink, quiescent, and the test may end at once.
=== args
-s
1
-i
A
-o
B
=== stdin
C_INPUTS
C_OUTPUTS
C_EOT
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_WARNING <expansion encountered 1 sink states>
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_YES
A_STATE_START
\t state number
0\s
A_STATE_END
A_QUIT
