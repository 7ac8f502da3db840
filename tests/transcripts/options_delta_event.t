# -d names the suspension event of "out"; Delta is then an ordinary event
# that the model never offers.
=== args
-s
6
-i
SHIL
-o
LIQ,CHOC
-d
Quiet !0
=== stdin
C_OUTPUTS
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUT\tevent=Delta
C_OUTPUT\tevent=quiet !0\tchannel=out\tsuspension=1
C_OUTPUT\tevent=quiet !0\tsuspension=0
C_INPUT\tevent=SHIL
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 6
A_OUTPUTS_START
A_EVENT\tevent=Quiet ! 0\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Quiet ! 0\tchannel=out\tsuspension=1
A_OUTPUT_ERROR
A_OUTPUT_OK\tevent=Quiet ! 0\tchannel=out\tsuspension=1
A_ERROR Inconsistency: event and suspension fields contradict each other
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Quiet ! 0\tchannel=out\tsuspension=1
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
=== exit
0
