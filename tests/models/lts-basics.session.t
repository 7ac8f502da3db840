# A model from an LTS file: offers written as event text and in function form,
# an internal step (i) from state 1 and one (tau) from state 3, a gate in
# neither gate list (LOG) and a sink state (4). The driver writes the gate in
# another letter case and the offer without a blank.
# Start {0}: only inputs, so quiescent. After COIN ! 20: {1, 2}; state 1 has
# an internal step and the unknown LOG, state 2 two outputs: no quiescence.
# After COFFEE: {3, 4}; 3 steps internally to the sink 4, which is quiescent.
=== args
-s
1
-i
COIN
-o
TEA,COFFEE
=== stdin
C_INPUTS
C_OUTPUTS
C_INPUT\tevent=coin !20
C_INPUTS
C_OUTPUTS
C_OUTPUT\tevent=TEA !strong
C_OUTPUT\tevent=COFFEE
C_OUTPUTS
C_EOT
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=COIN ! 10\tchannel=in
A_EVENT\tevent=COIN ! 20\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_WARNING UnknownChannel: LOG ! started ! 1
A_INPUT_OK\tevent=COIN ! 20\tchannel=in
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=TEA ! weak\tchannel=out\tsuspension=0
A_EVENT\tevent=COFFEE\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_ERROR
A_WARNING <expansion encountered 1 sink states>
A_OUTPUT_OK\tevent=COFFEE\tchannel=out\tsuspension=0
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_YES
A_STATE_START
\t state number
3\s
4\s
A_STATE_END
A_QUIT
