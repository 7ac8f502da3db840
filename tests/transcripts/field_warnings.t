# Malformed fields are reported before the answer of their command and
# skipped; a repeated key keeps its last value; unknown keys, doubled tabs and
# "=" right after the key's own "=" change nothing.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS\tchannel
C_INPUTS\tchannel=
C_INPUTS\t=in
C_INPUTS\tchannel=out\tchannel=in
C_CHANNELS\t\t\tiokind=output\t\tcolour=blue\t
C_INPUT\tevent==SHIL
C_INPUT\tevent=SHIL\tevent=CHOC
=== stdout
A_DEBUG The seed given is 1
A_WARNING getfields returns 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING getfields returns 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING getfields returns 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_WARNING get_items: multiple values for key channel
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNELS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_WARNING get_items: multiple values for key event
A_INPUT_ERROR
A_QUIT
=== exit
0
