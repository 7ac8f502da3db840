# More on the fields of a command line. A field of "=" only has no piece at
# all; "=" before the key is passed over like a run of "=" after it; a blank
# field is a field without "=". A line is split ten fields at a time and nine
# are treated, the tenth holding the rest for the next round, so every field
# is read in the order written: the warnings of all rounds come first, then
# the answer, and a key repeated in a later round still warns and wins.
# Values run to the next tab, "=" characters inside them included, and keep a
# carriage return at the end of the line. The suspension flag is an int:
# 4294967296 keeps its low 32 bits and reads as 0, so no event is meant.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS\t=
C_INPUTS\t==\t===
C_INPUTS\t=channel=out
C_INPUTS\tchannel=in\t \t
C_INPUTS\tchannel=in\tchannel
C_INPUT\ta\tb\tc\td\te\tf\tg\th\tevent=SHIL\tj\tk\tevent=CHOC\t\t
C_INPUT\t1\t2\t3\t4\t5\t6\t7\t8\t9\tevent=SHIL
C_OUTPUT\tx=1\tx=2\tx=3\tx=4\tx=5\tx=6\tx=7\tx=8\tx=9\tchannel=out\tx=11\tx=12\tx=13\tx=14\tx=15\tx=16\tx=17\tx=18\tx=19\tsuspension=1
C_OUTPUT\tchannel=out\tsuspension=4294967296
C_OUTPUT\tevent=LIQ !a=b
C_OUTPUT\tevent=LIQ==
C_IOKIND\tiokind=output\r
C_INPUT\tevent=SHIL\r
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_WARNING getfields returns 0
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING getfields returns 0
A_WARNING getfields returns 0
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_ERROR Inconsistency: given channel has wrong io-kind
A_WARNING getfields returns 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING getfields returns 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING get_items: multiple values for key event
A_INPUT_ERROR
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_WARNING getfields returns 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_ERROR ArgumentMissing: Usage: C_OUTPUT event-to-be-checked
A_ERROR ParseErrorEvent: LIQ !a=b
A_ERROR ParseErrorEvent: LIQ==
A_ERROR WrongValue: unknown iokind
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{1}\s
A_STATE_END
A_QUIT
=== exit
0
