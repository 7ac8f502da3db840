# An option letter outside the option string: the usage line, exit status 1,
# no command is read. The seed line was written as the option was read.
=== args
-s
9
-x
-i
SHIL
=== stdin
C_INPUTS
C_QUIT
=== stdout
A_DEBUG The seed given is 9
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
