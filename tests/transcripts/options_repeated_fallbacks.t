# Only the last -d and the last -S are applied: the earlier, bad values are
# never looked at, so no fallback line is printed.
=== args
-s
1
-d
G !
-S
bogus
-d
LIQ
-S
traces
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_OUTPUTS
C_INPUT\tevent=SHIL
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_OUTPUTS_START
A_OUTPUTS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_QUIT
=== exit
0
