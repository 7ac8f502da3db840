# The usage line names the program as it was invoked. An option whose
# argument is missing at the end is an error; one followed by another option
# takes that word as its argument, so "-o" is the input gate list here.
=== argv0
/opt/test tools/primer-7
=== args
-s
2
-i
-o
LIQ
-s
=== stdin
C_INPUTS
=== stdout
A_DEBUG The seed given is 2
A_ERROR usage: /opt/test tools/primer-7 [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
