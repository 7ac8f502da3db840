# Options end at the first word that is not an option: the words after it
# are not read as options, and the word itself is a usage error.
=== args
SHIL
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS
=== stdout
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
