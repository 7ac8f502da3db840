# Under sim the checks of the fields come before the refusal of C_GETINPUT,
# and an event text of blanks is no event, so the engine picks the output.
# LIQ is declared nowhere: its event gets no channel, does not keep place 3
# from being quiescent, and is reported at every expansion, after the two
# A_DEBUG lines of the step and before the answer.
#
# Seed 1 draws: 16838 puts SHIL on "in"; the chosen output draws 5758 for
# the event (the only one, Delta) and 10113 for the state (the only one);
# SHIL from place 0 has two successors (place 2, place 3) and 17515 picks the
# second; 31051 and 5627 choose Delta and its state; 23010 the one state
# after SHIL at place 3.
=== args
-s
1
-S
sim
-i
SHIL
-o
CHOC
=== stdin
C_GETINPUT\tchannel=IN
C_GETINPUT\tevent=G !
C_GETINPUT\tevent=SHIL\tchannel=out
C_GETINPUT\tevent=SHIL
C_OUTPUT\tchannel=in
C_OUTPUT\tevent=  \t
C_INPUT\tevent=SHIL
C_OUTPUTS
C_OUTPUT\tevent=LIQ
C_OUTPUT\tchannel=out
C_INPUT\tevent=SHIL
C_STATS
C_EOT
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_ERROR WrongValue: unknown channel
A_ERROR ParseErrorEvent: G !
A_ERROR Inconsistency: given channel has wrong io-kind
A_ERROR Illegal: C_GETINPUT not allowed for strategy sim
A_ERROR Inconsistency: given channel has wrong io-kind
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_DEBUG The number of new states is 2
A_DEBUG We randomly choose state 2
A_WARNING UnknownChannel: LIQ
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_ERROR
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_WARNING UnknownChannel: LIQ
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_DEBUG The number of new states is 1
A_DEBUG We randomly choose state 1
A_WARNING UnknownChannel: LIQ
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATS\t #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 1 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 2 #eventsexp 2
A_EOT_NO
A_STATE_START
\t marquage = {unite 0}
{3}\s
A_STATE_END
A_QUIT
=== exit
0
