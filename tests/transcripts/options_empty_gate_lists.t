# Without gate lists both warnings are printed and no event of the model gets
# a channel: nothing is offered but quiescence, the test may end, and the
# suggestion is the output channel whatever is asked. The events still count.
=== args
-s
3
=== stdin
C_INPUTS
C_OUTPUTS
C_INPUT\tevent=SHIL
C_EOT
C_IOKIND\tiokind=input
C_IOKIND\tchannel=in
C_STATS
C_OUTPUT\tchannel=out\tsuspension=1
C_STATE
=== stdout
A_DEBUG The seed given is 3
A_WARNING input gate list is empty
A_WARNING output gate list is empty
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_ERROR
A_EOT_YES
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 1 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2 #eventsexp 2
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_QUIT
=== exit
0
