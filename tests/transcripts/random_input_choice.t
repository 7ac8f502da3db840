# Every gate is an input and no -o is given (one warning; no UnknownChannel
# warning while a list is empty). With no output, every state is quiescent.
# A proposed input is the event at position get_random(n) of the input list,
# which keeps the menu's order: events in the reverse order of their first
# transition in the expansion (the answers list them the other way round).
#
# Seed 1 draws: 16838 SHIL's channel; after SHIL the expansion of {2,3}
# meets LIQ (5758). Inputs (LIQ, SHIL): 10113 -> 1 LIQ, 17515 -> 2 SHIL,
# 31051 -> 2 SHIL; a named event is checked without a draw. The expansion of
# {3,1} meets CHOC (5627). Inputs (CHOC, LIQ, SHIL): 23010 -> 3 SHIL, 7419
# -> 1 CHOC, 16212 -> 2 LIQ. After quiescence the suggestion draws the input
# channel only (4086); after CHOC two draws each: 2749 (1: inputs) 12767,
# 9084 (1) 12060, 32225 (2: outputs) 17543. Observing quiescence at {3,1}
# keeps both states, in the order of the suspension event's successor list
# (newest first).
=== args
-s
1
-i
SHIL,CHOC,LIQ
=== stdin
C_INPUT\tevent=SHIL
C_INPUTS
C_GETINPUT
C_GETINPUT
C_GETINPUT\tchannel=in
C_GETINPUT\tevent=LIQ
C_INPUT\tevent=SHIL
C_INPUTS
C_GETINPUT
C_GETINPUT
C_GETINPUT
C_OUTPUTS
C_OUTPUT\tchannel=out\tsuspension=1
C_STATE
C_EOT
C_IOKIND
C_INPUT\tevent=CHOC
C_IOKIND
C_IOKIND
C_IOKIND
=== stdout
A_DEBUG The seed given is 1
A_WARNING output gate list is empty
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_EVENT\tevent=LIQ\tchannel=in
A_INPUTS_END
A_GETINPUT_OK\tevent=LIQ\tchannel=in
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_GETINPUT_OK\tevent=LIQ\tchannel=in
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_EVENT\tevent=LIQ\tchannel=in
A_EVENT\tevent=CHOC\tchannel=in
A_INPUTS_END
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_GETINPUT_OK\tevent=CHOC\tchannel=in
A_GETINPUT_OK\tevent=LIQ\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATE_START
\t marquage = {unite 0}
{1}\s
{3}\s
A_STATE_END
A_EOT_NO
A_IOKIND\tchannel=in\tiokind=input
A_INPUT_OK\tevent=CHOC\tchannel=in
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_QUIT
=== exit
0
