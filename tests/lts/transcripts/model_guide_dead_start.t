# A walk split over a model whose initial state has no transition: every share
# is empty (the planner once read past its empty list of costs here).
=== args
-s
1
--model
lts/transcripts/dead-start.aut
-i
a
-o
b
=== stdin
C_GUIDE	share=0/2	split=walk	budget=10
C_GUIDE	share=1/2	split=walk	budget=10
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_WARNING <expansion encountered 1 sink states>
A_GUIDE	channel=out	iokind=output	reachable=0
A_GUIDE	channel=out	iokind=output	reachable=0
A_QUIT
=== exit
0
