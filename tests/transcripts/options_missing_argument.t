# An option without its argument is a usage error.
=== args
-i
SHIL
-o
=== stdin
C_INPUTS
=== stdout
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
