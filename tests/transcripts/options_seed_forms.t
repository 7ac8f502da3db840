# The seed is read like atoi (leading blanks, a sign, the digits, the rest
# ignored); each -s is reported and the last one counts. Options may carry
# their argument in the same word. Seed -1 starts the generator at 2^32-1
# and draws 15929, 4409, 9862, 26718, 8713, 28226, 9080, 32063, 8032: SHIL's
# channel, then two per suggestion: 4409 (1: inputs), 26718 (2: outputs),
# 28226 (2), 32063 (2).
=== args
-s
 12abc
-s-1
-iSHIL
-oLIQ,CHOC
=== stdin
C_IOKIND
C_IOKIND
C_IOKIND
C_IOKIND
=== stdout
A_DEBUG The seed given is 12
A_DEBUG The seed given is -1
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_QUIT
=== exit
0
