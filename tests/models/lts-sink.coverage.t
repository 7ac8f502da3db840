# A model of one state and no transitions: the state is covered at start,
# there is no transition to take, and a reset starts the run in the sink
# again (with the warning of the start).
=== args
-s
1
-i
A
-o
B
=== stdin
C_COVERAGE
C_GUIDE
C_RESET
C_COVERAGE\tdetail=1
=== stdout
A_DEBUG The seed given is 1
A_WARNING <expansion encountered 1 sink states>
A_COVERAGE\tstates=1/1\ttransitions=0/0\treachable=0
A_GUIDE\tchannel=out\tiokind=output\treachable=0
A_WARNING <expansion encountered 1 sink states>
A_RESET
A_COVERAGE_START\tstates=1/1\ttransitions=0/0\treachable=0
A_COVERAGE_STATE\tid=0\tcount=2
A_COVERAGE_END
A_QUIT
