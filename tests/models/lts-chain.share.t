# C_COVERAGE with a share on the chain of lts-chain.guide.t: ids 0 (0 a 1),
# 1 (1 a 2), 2 (0 b 3), 3 (1 b 3), 4 (2 b 3); ids 0 and 2 fall in part 0 of
# 2, ids 1, 3 and 4 in part 1. share_reachable says whether an uncovered
# transition of the part can still be taken from here: in the sink nothing
# can; once 0 a 1, 1 a 2, 0 b 3 and 2 b 3 are taken, only 1 b 3 is left,
# which part 1 holds and part 0 does not. Share 0/1 is the whole model. A
# malformed share is refused as in C_GUIDE; without one the answer is as
# before.
=== args
-s
1
-i
a,b
-o
x
=== stdin
C_COVERAGE\tshare=1/2
C_INPUT\tevent=b
C_COVERAGE\tshare=1/2
C_RESET
C_INPUT\tevent=a
C_INPUT\tevent=a
C_INPUT\tevent=b
C_RESET
C_COVERAGE\tshare=0/2
C_COVERAGE\tshare=0/1
C_COVERAGE\tdetail=1\tshare=1/2
C_COVERAGE\tshare=2/2
C_COVERAGE
=== stdout
A_DEBUG The seed given is 1
A_COVERAGE\tstates=1/4\ttransitions=0/5\treachable=1\tshare_reachable=1
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_COVERAGE\tstates=2/4\ttransitions=1/5\treachable=0\tshare_reachable=0
A_RESET
A_INPUT_OK\tevent=a\tchannel=in
A_INPUT_OK\tevent=a\tchannel=in
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_RESET
A_COVERAGE\tstates=4/4\ttransitions=4/5\treachable=1\tshare_reachable=0
A_COVERAGE\tstates=4/4\ttransitions=4/5\treachable=1\tshare_reachable=1
A_COVERAGE_START\tstates=4/4\ttransitions=4/5\treachable=1\tshare_reachable=1
A_COVERAGE_STATE\tid=0\tcount=3
A_COVERAGE_STATE\tid=1\tcount=1
A_COVERAGE_STATE\tid=2\tcount=1
A_COVERAGE_STATE\tid=3\tcount=2
A_COVERAGE_TRANSITION\tid=0\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=a
A_COVERAGE_TRANSITION\tid=1\tsource=1\ttarget=2\tkind=input\tcount=1\tlabel=a
A_COVERAGE_TRANSITION\tid=2\tsource=0\ttarget=3\tkind=input\tcount=1\tlabel=b
A_COVERAGE_TRANSITION\tid=3\tsource=1\ttarget=3\tkind=input\tcount=0\tlabel=b
A_COVERAGE_TRANSITION\tid=4\tsource=2\ttarget=3\tkind=input\tcount=1\tlabel=b
A_COVERAGE_END
A_ERROR WrongValue: share is not K/N with K below N
A_COVERAGE\tstates=4/4\ttransitions=4/5\treachable=1
A_QUIT
