# Guidance on a chain with a sink: a leads 0 -> 1 -> 2, b from every state of
# the chain into the sink 3. The file does not list the transitions grouped by
# source; they keep their lines as ids: 0 (0 a 1), 1 (1 a 2), 2 (0 b 3),
# 3 (1 b 3), 4 (2 b 3). Each b ends a run, so covering everything takes three
# runs and 1 + 2 + 3 inputs, which guidance achieves.
# Draws of seed 1: 16838 and 5758 put a and b on their channel. Each C_GUIDE
# with an uncovered input draws among the uncovered inputs, in menu order
# (b, a): 10113 picks b at 0; 17515 the only one, a; at 1, 31051 picks the
# second, a; then b, the only one. In the sink nothing is left to reach. In the
# third run a is covered but leads to 1 b 3, the last uncovered transition.
=== args
-s
1
-i
a,b
-o
x
=== stdin
C_GUIDE
C_INPUT\tevent=b
C_GUIDE
C_RESET
C_GUIDE
C_INPUT\tevent=a
C_GUIDE
C_INPUT\tevent=a
C_GUIDE
C_INPUT\tevent=b
C_COVERAGE
C_RESET
C_GUIDE
C_INPUT\tevent=a
C_GUIDE
C_INPUT\tevent=b
C_COVERAGE\tdetail=1
=== stdout
A_DEBUG The seed given is 1
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_GUIDE\tchannel=out\tiokind=output\treachable=0
A_RESET
A_GUIDE\tevent=a\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_GUIDE\tevent=a\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_COVERAGE\tstates=4/4\ttransitions=4/5\treachable=0
A_RESET
A_GUIDE\tevent=a\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_COVERAGE_START\tstates=4/4\ttransitions=5/5\treachable=0
A_COVERAGE_STATE\tid=0\tcount=3
A_COVERAGE_STATE\tid=1\tcount=2
A_COVERAGE_STATE\tid=2\tcount=1
A_COVERAGE_STATE\tid=3\tcount=3
A_COVERAGE_TRANSITION\tid=0\tsource=0\ttarget=1\tkind=input\tcount=2\tlabel=a
A_COVERAGE_TRANSITION\tid=1\tsource=1\ttarget=2\tkind=input\tcount=1\tlabel=a
A_COVERAGE_TRANSITION\tid=2\tsource=0\ttarget=3\tkind=input\tcount=1\tlabel=b
A_COVERAGE_TRANSITION\tid=3\tsource=1\ttarget=3\tkind=input\tcount=1\tlabel=b
A_COVERAGE_TRANSITION\tid=4\tsource=2\ttarget=3\tkind=input\tcount=1\tlabel=b
A_COVERAGE_END
A_QUIT
