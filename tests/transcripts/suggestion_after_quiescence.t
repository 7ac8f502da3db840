# How many numbers a suggestion draws. Seed 4 gives 1817, 24166, 10491, 3711,
# 15407, 4496, 11138, 3221, 28482, 23883, 6981, 2681, 19357, 18967, 103,
# 25317, 3253, 6035, 22144, 16513, ...
#
#   draw   by
#   1      SHIL put on "in" at start
#   -      quiescence observed: was_delta of "out" is set
#   2      suggestion: no output candidate left, so no choice between
#          outputs and inputs is drawn, only the input channel
#   3      suggestion for outputs: the output channel
#   -      named channel: nothing drawn
#   4      suggestion, still after quiescence: the input channel
#   5      proposed input (a proposal does not step: was_delta stays)
#   6      suggestion, still after quiescence
#   7      the input step meets LIQ and puts it on "out"; was_delta cleared
#   8-19   six suggestions, two draws each: 3221 (1: inputs), 23883 (2:
#          outputs), 2681 (1), 18967 (2), 25317 (2), 6035 (1)
# One draw too many or too few anywhere shifts the last six answers.
=== args
-s
4
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_OUTPUT\tchannel=out\tsuspension=1
C_IOKIND
C_IOKIND\tiokind=output
C_IOKIND\tchannel=out
C_IOKIND
C_GETINPUT
C_IOKIND
C_INPUT\tevent=SHIL
C_IOKIND
C_IOKIND
C_IOKIND
C_IOKIND
C_IOKIND
C_IOKIND
=== stdout
A_DEBUG The seed given is 4
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_GETINPUT_OK\tevent=SHIL\tchannel=in
A_IOKIND\tchannel=in\tiokind=input
A_INPUT_OK\tevent=SHIL\tchannel=in
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=out\tiokind=output
A_IOKIND\tchannel=in\tiokind=input
A_QUIT
=== exit
0
