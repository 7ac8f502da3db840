# hide.aut compiled with the gate written "h" hidden: both H transitions are
# internal steps although H is still declared as an output gate. State 0 and
# its H successor 1 form one superstate; state 0 is no longer quiescent; H
# never enters a menu, so observing it is refused.
# After IN ! a: {2, 0, 1}, each reached from the one before by a hidden step.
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
C_STATEID
C_INPUT\tevent=IN !a
C_OUTPUTS
C_STATE
C_OUTPUT\tevent=H
C_OUTPUT\tevent=H !x
C_OUTPUT\tevent=OUT !b
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=IN ! a\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=OUT ! b\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATE_START
\t state number
0\s
1\s
A_STATE_END
A_STATEID super=0\tinit=0\ttrans=1
A_INPUT_OK\tevent=IN ! a\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=OUT ! b\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATE_START
\t state number
2\s
0\s
1\s
A_STATE_END
A_OUTPUT_ERROR
A_OUTPUT_ERROR
A_OUTPUT_OK\tevent=OUT ! b\tchannel=out\tsuspension=0
A_OUTPUTS_START
A_EVENT\tevent=OUT ! b\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
