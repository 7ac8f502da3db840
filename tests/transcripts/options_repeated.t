# A repeated option keeps its last value; every seed is reported. With seed 2
# the draws are 908 (SHIL's channel at start), then two per suggestion, one
# to choose between outputs and inputs (get_random(2)) and one for the
# channel: 22817 (2: outputs), 10239; 12914 (1: inputs), 25837; 27095 (2:
# outputs), 29976.
=== args
-s
1
-S
sim
-i
LIQ
-s
2
-S
ioco
-i
SHIL
-o
CHOC
-o
LIQ,CHOC
=== stdin
C_CHANNELS
C_IOKIND
C_IOKIND
C_IOKIND
=== stdout
A_DEBUG The seed given is 1
A_DEBUG The seed given is 2
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_QUIT
=== exit
0
