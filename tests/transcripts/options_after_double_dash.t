# "--" ends the options; a word after it is a usage error.
=== args
-s
1
--
-i
SHIL
=== stdin
C_INPUTS
=== stdout
A_DEBUG The seed given is 1
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
