# The default suspension event "Delta" is made before the options are read,
# so a -d text in other letters is that same event and keeps its spelling.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
-d
DELTA
=== stdin
C_OUTPUTS
C_OUTPUT\tevent=delta\tchannel=out\tsuspension=1
=== stdout
A_DEBUG The seed given is 1
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_QUIT
=== exit
0
