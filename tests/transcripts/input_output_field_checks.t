# The checks of an input or output command, in their order: the channel must
# exist and be of the command's kind; a true suspension flag without event
# stands for the channel's suspension event; the suspension flag must agree
# with the event (against the channel's suspension event when a channel is
# named, else against the event itself); the event's channel must be the named
# one. An unparsable event is reported only when nothing else is wrong.
#
#   line  what it shows
#   1-2   channel errors win over an event that does not parse
#   3     with an event text, suspension=1 adds nothing: the parse error stays
#   4-6   the channel is checked before the suspension flag
#   7     "yes" reads as 0: no event, so C_OUTPUT lacks its event
#   8-9   the flag contradicts the event
#   10    the input channel has no suspension event: a warning, and the flag
#         is then ignored, so the input is executed
#   11    Delta is a suspension event, so suspension=1 fits; it is no input
#   12    Delta stays on "out"
#   13    with a channel, the flag is checked against its suspension event
#   14-15 an event text of blanks or of a comment holds no event
#   16-17 any non-zero number is true; Delta is observed at {2,3}
#   18    all fields agree, but LIQ cannot come at place 2
#   19-23 the same checks for C_GETINPUT (a proposal moves nothing)
#   24-25 CHOC is not yet on a channel: only the menu refuses it
#   26    the expansion after SHIL meets CHOC and puts it on "out"
#   27-28 now "in" contradicts CHOC's channel; on "out" it is observed
=== args
-s
4
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent=SHIL !\tchannel=IN
C_INPUT\tevent=SHIL !\tchannel=out
C_OUTPUT\tevent=LIQ !\tchannel=out\tsuspension=1
C_OUTPUT\tchannel=in\tsuspension=1
C_OUTPUT\tchannel=IN\tsuspension=1
C_OUTPUT\tsuspension=1\tevent=Delta\tchannel=in
C_OUTPUT\tsuspension=yes\tchannel=out
C_OUTPUT\tevent=Delta\tsuspension=0
C_INPUT\tevent=SHIL\tsuspension=1
C_INPUT\tevent=SHIL\tchannel=in\tsuspension=1
C_INPUT\tevent=Delta\tsuspension=1
C_INPUT\tevent=Delta\tchannel=in
C_OUTPUT\tevent=LIQ\tchannel=out\tsuspension=1
C_OUTPUT\tevent=   \tchannel=out\tsuspension=1
C_INPUT\tevent=(* nothing *)
C_OUTPUT\tevent=LIQ\tsuspension=-1
C_OUTPUT\tevent=Delta\tsuspension= 7
C_OUTPUT\tevent=LIQ\tchannel=out\tsuspension=0
C_GETINPUT\tevent=LIQ\tchannel=in
C_GETINPUT\tevent=SHIL\tchannel=out
C_GETINPUT\tsuspension=1
C_GETINPUT\tevent=SHIL\tsuspension=0\tchannel=in
C_GETINPUT\tchannel=in\tsuspension=1
C_INPUT\tevent=CHOC\tchannel=in
C_OUTPUT\tevent=CHOC\tchannel=out\tsuspension=0
C_INPUT\tevent=SHIL
C_INPUT\tevent=CHOC\tchannel=in
C_OUTPUT\tevent=CHOC\tchannel=out\tsuspension=0
C_STATE
=== stdout
A_DEBUG The seed given is 4
A_ERROR WrongValue: unknown channel
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR ParseErrorEvent: LIQ !
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR WrongValue: unknown channel
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_ERROR Inconsistency: event and suspension fields contradict each other
A_ERROR Inconsistency: event and suspension fields contradict each other
A_WARNING (internal error?) no representation for delta-event for channel
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUT_ERROR
A_ERROR Inconsistency: event and channel fields contradict each other
A_ERROR Inconsistency: event and suspension fields contradict each other
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_ERROR ArgumentMissing: Usage: C_INPUT event-to-be-executed
A_ERROR Inconsistency: event and suspension fields contradict each other
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUT_ERROR
A_ERROR Inconsistency: event and channel fields contradict each other
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR ArgumentMissing: no channel or event given
A_WARNING (internal error?) no representation for delta-event for channel
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_WARNING (internal error?) no representation for delta-event for channel
A_ERROR Inconsistency: no suspension event defined for channel
A_INPUT_ERROR
A_OUTPUT_ERROR
A_INPUT_OK\tevent=SHIL\tchannel=in
A_ERROR Inconsistency: event and channel fields contradict each other
A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_QUIT
=== exit
0
