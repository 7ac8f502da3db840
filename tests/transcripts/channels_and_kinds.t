# The channel lists and the input-or-output suggestion. Seed 1 draws 16838 for
# SHIL's channel at start; a named channel draws nothing; a named kind draws
# once for the channel (5758, 10113); no fields draw twice, outputs or inputs
# then the channel: 17515 (2: outputs), 31051; 5627 (1: inputs), 23010; 7419
# (1: inputs), 16212.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_CHANNELS
C_CHANNELS\tiokind=input
C_CHANNELS\tiokind=output
C_CHANNELS\tchannel=in
C_CHANNELS\tchannel=out\tiokind=OutPut
C_IOKIND\tchannel=out
C_IOKIND\tiokind=input
C_IOKIND\tiokind=output
C_IOKIND
C_IOKIND
C_IOKIND
=== stdout
A_DEBUG The seed given is 1
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_CHANNELS_START
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNELS_END
A_CHANNELS_START
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_CHANNELS_START
A_CHANNEL\tchannel=out\tiokind=output
A_CHANNELS_END
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=in\tiokind=input
A_QUIT
=== exit
0
