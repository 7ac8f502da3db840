# The coverage report of the built-in model. The net computes its transitions,
# so places and transitions are numbered in the order of a breadth-first
# exploration from place 0: places 0, 3, 2, 1 are states 0, 1, 2, 3, and the
# transitions are those of state 0, then 1, 2, 3, each in the net's order.
# SHIL takes both transitions of state 0, LIQ the one from state 1 (place 3).
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent=SHIL
C_OUTPUT\tevent=LIQ
C_COVERAGE\tdetail=1
=== stdout
A_DEBUG The seed given is 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_COVERAGE_START\tstates=3/4\ttransitions=3/8\treachable=1
A_COVERAGE_STATE\tid=0\tcount=2
A_COVERAGE_STATE\tid=1\tcount=1
A_COVERAGE_STATE\tid=2\tcount=1
A_COVERAGE_STATE\tid=3\tcount=0
A_COVERAGE_TRANSITION\tid=0\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=SHIL
A_COVERAGE_TRANSITION\tid=1\tsource=0\ttarget=2\tkind=input\tcount=1\tlabel=SHIL
A_COVERAGE_TRANSITION\tid=2\tsource=1\ttarget=1\tkind=input\tcount=0\tlabel=SHIL
A_COVERAGE_TRANSITION\tid=3\tsource=1\ttarget=0\tkind=output\tcount=1\tlabel=LIQ
A_COVERAGE_TRANSITION\tid=4\tsource=2\ttarget=3\tkind=input\tcount=0\tlabel=SHIL
A_COVERAGE_TRANSITION\tid=5\tsource=3\ttarget=3\tkind=input\tcount=0\tlabel=SHIL
A_COVERAGE_TRANSITION\tid=6\tsource=3\ttarget=0\tkind=output\tcount=0\tlabel=CHOC
A_COVERAGE_TRANSITION\tid=7\tsource=3\ttarget=0\tkind=output\tcount=0\tlabel=LIQ
A_COVERAGE_END
A_QUIT
