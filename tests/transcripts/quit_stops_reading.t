# Nothing after C_QUIT is read or answered.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS
C_QUIT
C_OUTPUTS
not a command
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_QUIT
=== exit
0
