# Under sim a step keeps one successor state drawn at random, an output
# command without event lets the engine choose the output, and asking for a
# proposed input is refused.
# Seed 7: the draws come from the generator next = next*1103515245+12345
# (mod 2^32), r = (next>>16)&0x7FFF, get_random(n) = n*r/32768 + 1:
# 19564 puts SHIL on "in"; 9806 keeps state 1 of the 2 after SHIL (place 2);
# 10868 picks the only output, Delta; 22674 keeps its one state; 32531 the one
# state after SHIL (place 1), whose expansion puts CHOC (3365) and LIQ (32034)
# on "out"; 31790 picks output 2 of (LIQ, CHOC); 7985 keeps its state; 10913
# keeps state 1 of 2 after SHIL, place 2, where LIQ is not allowed.
=== args
-s
7
-S
sim
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_GETINPUT
C_INPUT\tevent=SHIL
C_STATE
C_STATS
C_OUTPUT
C_STATE
C_INPUT\tevent=SHIL
C_STATE
C_OUTPUT\tchannel=out
C_STATE
C_INPUT\tevent=SHIL
C_OUTPUT\tevent=LIQ
C_STATS
=== stdout
A_DEBUG The seed given is 7
A_ERROR Illegal: C_GETINPUT not allowed for strategy sim
A_DEBUG The number of new states is 2
A_DEBUG We randomly choose state 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{2}\s
A_STATE_END
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 1 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 1 #eventsexp 1
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_STATE_START
\t marquage = {unite 0}
{2}\s
A_STATE_END
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{1}\s
A_STATE_END
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_DEBUG The number of new states is 2
A_DEBUG We randomly choose state 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUT_ERROR
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 1 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 1 #eventsexp 1
A_QUIT
=== exit
0
