# Every option is read, also after a bad one: the seed after the unknown
# option is still reported, then the usage line ends the run. The unknown
# strategy is never applied, so its three lines do not appear.
=== args
-x
-s
1
-S
Traces
-i
SHIL
=== stdin
C_INPUTS
=== stdout
A_DEBUG The seed given is 1
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
