# Coverage of a model from an LTS file, whose transitions are numbered by their
# lines (the file lists them grouped by source, so the table keeps that order):
#   0 COIN !10 1, 1 COIN(20) 1, 2 LOG(started, 1) 1, 3 i 2, 4 TEA !weak 0,
#   5 COFFEE 3, 6 tau 4.
# LOG is in neither gate list: a test never takes transition 2, so the totals
# count the other six and the five states that they reach from state 0.
# Draws of seed 1: 16838 and 5758 put COIN !10 and COIN !20 on their channel;
# the first C_GUIDE draws 10113 among the two uncovered inputs, in menu order
# (COIN ! 20, COIN ! 10): 2 * 10113 / 32768 < 1 picks COIN ! 20.
# At {1, 2} only outputs are due, both uncovered: observe. At {3, 4} nothing
# is left to take. After the reset COIN ! 10 is the one uncovered input; after
# it and TEA ! weak every transition a test can take is covered.
=== args
-s
1
-i
COIN
-o
TEA,COFFEE
=== stdin
C_COVERAGE
C_GUIDE
C_INPUT\tevent=COIN !20
C_COVERAGE
C_GUIDE
C_OUTPUT\tevent=COFFEE
C_COVERAGE
C_GUIDE
C_RESET
C_GUIDE
C_INPUT\tevent=COIN !10
C_OUTPUT\tevent=TEA !weak
C_COVERAGE\tdetail=1
=== stdout
A_DEBUG The seed given is 1
A_COVERAGE\tstates=1/5\ttransitions=0/6\treachable=1
A_GUIDE\tevent=COIN ! 20\tchannel=in\tiokind=input\treachable=1
A_WARNING UnknownChannel: LOG ! started ! 1
A_INPUT_OK\tevent=COIN ! 20\tchannel=in
A_COVERAGE\tstates=3/5\ttransitions=2/6\treachable=1
A_GUIDE\tchannel=out\tiokind=output\treachable=1
A_WARNING <expansion encountered 1 sink states>
A_OUTPUT_OK\tevent=COFFEE\tchannel=out\tsuspension=0
A_COVERAGE\tstates=5/5\ttransitions=4/6\treachable=0
A_GUIDE\tchannel=out\tiokind=output\treachable=0
A_RESET
A_GUIDE\tevent=COIN ! 10\tchannel=in\tiokind=input\treachable=1
A_WARNING UnknownChannel: LOG ! started ! 1
A_INPUT_OK\tevent=COIN ! 10\tchannel=in
A_OUTPUT_OK\tevent=TEA ! weak\tchannel=out\tsuspension=0
A_COVERAGE_START\tstates=5/5\ttransitions=6/6\treachable=0
A_COVERAGE_STATE\tid=0\tcount=3
A_COVERAGE_STATE\tid=1\tcount=2
A_COVERAGE_STATE\tid=2\tcount=2
A_COVERAGE_STATE\tid=3\tcount=1
A_COVERAGE_STATE\tid=4\tcount=1
A_COVERAGE_TRANSITION\tid=0\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=COIN ! 10
A_COVERAGE_TRANSITION\tid=1\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=COIN ! 20
A_COVERAGE_TRANSITION\tid=3\tsource=1\ttarget=2\tkind=internal\tcount=2\tlabel=i
A_COVERAGE_TRANSITION\tid=4\tsource=2\ttarget=0\tkind=output\tcount=1\tlabel=TEA ! weak
A_COVERAGE_TRANSITION\tid=5\tsource=2\ttarget=3\tkind=output\tcount=1\tlabel=COFFEE
A_COVERAGE_TRANSITION\tid=6\tsource=3\ttarget=4\tkind=internal\tcount=1\tlabel=i
A_COVERAGE_END
A_QUIT
