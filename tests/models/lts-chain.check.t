# Target checks on the chain with a sink (see lts-chain.guide.t): a leads
# 0 -> 1 -> 2, b from each of them into the sink 3. After either a nothing is
# output; 0 and 1 accept a and b, 2 only b, the sink nothing. So a tells 0 and
# 1 from 2 and the sink, b tells 2 from the sink: 0 a 1 is checked by an a
# right after it, 1 a 2 by a b; the steps into the sink have no checks (no
# input tells anything there). Two checks in all; each is done when its input
# follows its transition; check_pending says that the transition just taken
# has a check to give (1 a 2, checked by b). With check=1 a C_GUIDE aims at
# uncovered transitions first and draws as without it; C_COVERAGE without the
# field answers as ever.
=== args
-s
1
-i
a,b
-o
x
=== stdin
C_COVERAGE\tcheck=1
C_GUIDE\tcheck=1
C_INPUT\tevent=a
C_GUIDE\tcheck=1
C_INPUT\tevent=a
C_COVERAGE\tcheck=1
C_GUIDE\tcheck=1
C_INPUT\tevent=b
C_COVERAGE\tcheck=1
C_RESET
C_GUIDE\tcheck=1
C_INPUT\tevent=a
C_GUIDE\tcheck=1
C_INPUT\tevent=a
C_COVERAGE\tcheck=1
C_GUIDE\tcheck=1
C_COVERAGE
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_COVERAGE\tstates=1/4\ttransitions=0/5\treachable=1\tchecks=0/2\tchecks_reachable=1\tcheck_pending=0
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_GUIDE\tevent=a\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_COVERAGE\tstates=3/4\ttransitions=2/5\treachable=1\tchecks=1/2\tchecks_reachable=1\tcheck_pending=1
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_WARNING <expansion encountered 1 sink states>
A_INPUT_OK\tevent=b\tchannel=in
A_COVERAGE\tstates=4/4\ttransitions=3/5\treachable=0\tchecks=2/2\tchecks_reachable=0\tcheck_pending=0
A_RESET
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=a\tchannel=in
A_COVERAGE\tstates=4/4\ttransitions=3/5\treachable=0\tchecks=2/2\tchecks_reachable=0\tcheck_pending=0
A_GUIDE\tevent=b\tchannel=in\tiokind=input\treachable=0
A_COVERAGE\tstates=4/4\ttransitions=3/5\treachable=0
A_QUIT
