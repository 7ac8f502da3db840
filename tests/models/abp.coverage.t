# Coverage of the alternating bit protocol (74 states, 92 transitions, all
# reachable; the channel gates hidden) over one delivery of d1 and one of d2.
# After r1 ! d1 the superstate holds state 1 and the 8 states its hidden steps
# reach (10 states covered with state 0; r1 ! d1 and 10 internal steps taken);
# the delivery s4 ! d1 and the acknowledgement's way back add 10 states and 12
# transitions, the second round with the other bit as many again but one.
=== args
-s
1
-i
r1
-o
s4
=== stdin
C_COVERAGE
C_INPUT\tevent=r1 !d1
C_COVERAGE
C_OUTPUT\tevent=s4 !d1
C_COVERAGE
C_INPUT\tevent=r1 !d2
C_COVERAGE
C_OUTPUT\tevent=s4 !d2
C_COVERAGE
=== stdout
A_DEBUG The seed given is 1
A_COVERAGE\tstates=1/74\ttransitions=0/92\treachable=1
A_INPUT_OK\tevent=r1 ! d1\tchannel=in
A_COVERAGE\tstates=10/74\ttransitions=11/92\treachable=1
A_OUTPUT_OK\tevent=s4 ! d1\tchannel=out\tsuspension=0
A_COVERAGE\tstates=20/74\ttransitions=23/92\treachable=1
A_INPUT_OK\tevent=r1 ! d2\tchannel=in
A_COVERAGE\tstates=29/74\ttransitions=34/92\treachable=1
A_OUTPUT_OK\tevent=s4 ! d2\tchannel=out\tsuspension=0
A_COVERAGE\tstates=38/74\ttransitions=46/92\treachable=1
A_QUIT
