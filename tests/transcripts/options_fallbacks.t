# An unparsable suspension event falls back to Delta and an unknown strategy
# (names are case-sensitive) to ioco; the run goes on, with Delta observable.
=== args
-s
6
-i
SHIL
-o
LIQ,CHOC
-d
G !
-S
Traces
=== stdin
C_OUTPUTS
C_INPUT\tevent=SHIL
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 6
A_ERROR could not parse delta-event: "G !"
A_ERROR primer: can not parse delta-event: G !
A_ERROR primer: using default delta-event: Delta
A_ERROR primer: unknown strategy: Traces
A_ERROR primer: using default strategy: ioco
A_ERROR primer: known strategies: ioco traces sim
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
=== exit
0
