# The input ends without C_QUIT, its last line without a newline: every
# command is answered, blank lines are skipped, and A_QUIT ends the run.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS

  \s
\t
C_INPUT\tevent=SHIL

C_EOT\c
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_EOT_NO
A_QUIT
=== exit
0
