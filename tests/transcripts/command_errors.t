# Every error class of the command reader but the one of sim, each printed as
# one A_ERROR line; none of them moves the superstate, as the final state
# shows. The input SHIL comes first so that the engine has met LIQ and put it
# on "out" (the channel check of C_INPUT needs that).
=== args
-s
4
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent=SHIL
C_STATES
hello world
C_INPUTS\tchannel=IN
C_INPUTS\tchannel=out
C_OUTPUTS\tchannel=in
C_IOKIND\tiokind=both
C_CHANNELS\tchannel=nowhere\tiokind=sideways
C_CHANNELS\tchannel=out\tiokind=input
C_IOKIND\tchannel=in\tiokind=output
C_INPUT\tchannel=in\tsuspension=1
C_OUTPUT\tsuspension=1
C_OUTPUT\tevent=Delta\tchannel=out\tsuspension=0
C_OUTPUT\tevent=LIQ\tsuspension=1
C_INPUT\tevent=LIQ\tchannel=in
C_INPUT\tevent=SHIL !
C_OUTPUT\tevent=LIQ !x\tchannel=in
C_INPUT
C_INPUT\tchannel=in
C_OUTPUT
C_OUTPUT\tchannel=out\tsuspension=0
C_GETINPUT\tevent=G ;
C_INPUT event=SHIL channel=in
C_STATE
=== stdout
A_DEBUG The seed given is 4
A_INPUT_OK\tevent=SHIL\tchannel=in
A_ERROR UnknownCommand: C_STATES
A_ERROR UnknownCommand: hello world
A_ERROR WrongValue: unknown channel
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR WrongValue: unknown iokind
A_ERROR WrongValue: unknown iokind
A_ERROR Inconsistency: channel and iokind fields contradict each other
A_ERROR Inconsistency: channel and iokind fields contradict each other
A_WARNING (internal error?) no representation for delta-event for channel
A_ERROR Inconsistency: no suspension event defined for channel
A_ERROR ArgumentMissing: no channel or event given
A_ERROR Inconsistency: event and suspension fields contradict each other
A_ERROR Inconsistency: event and suspension fields contradict each other
A_ERROR Inconsistency: event and channel fields contradict each other
A_ERROR ParseErrorEvent: SHIL !
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR ArgumentMissing: Usage: C_INPUT event-to-be-executed
A_ERROR ArgumentMissing: Usage: C_INPUT event-to-be-executed
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_ERROR ParseErrorEvent: G ;
A_ERROR ParseErrorEvent: SHIL channel=in
A_STATE_START
\t marquage = {unite 0}
{2}\s
{3}\s
A_STATE_END
A_QUIT
=== exit
0
