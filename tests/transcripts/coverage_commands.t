# Coverage, guidance and a reset on the built-in model (4 places, 8
# transitions, all reachable). SHIL from place 0 leads to 2 and 3 at once and
# takes both transitions; LIQ then leads from 3 back to 0.
# Draws of seed 1: 16838 puts SHIL on its channel at start; C_GUIDE draws 5758
# (SHIL is the one candidate); 10113 puts LIQ on its channel after SHIL; at
# {2, 3} the input SHIL and the output LIQ are both uncovered and the input is
# preferred (17515). After the observed quiescence the two C_IOKIND
# iokind=input draw 31051 and 5627 for their channel. The reset forgets the
# quiescence, so C_IOKIND draws for the direction again: 23010 chooses
# outputs, 7419 the channel. The reset keeps the coverage; equal superstates keep their number.
# A share must be K/N with K below N, both at most 32 bits.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_COVERAGE
C_STATEID
C_GUIDE
C_INPUT\tevent=SHIL
C_COVERAGE
C_GUIDE
C_OUTPUT\tevent=LIQ
C_OUTPUT\tchannel=out\tsuspension=1
C_COVERAGE\tdetail=0
C_IOKIND\tiokind=input
C_IOKIND\tiokind=input
C_RESET
C_IOKIND
C_STATEID
C_COVERAGE
c_guide\tshare=1/2
C_GUIDE\tshare=2/2
C_GUIDE\tshare=1/
C_GUIDE\tshare=-1/2
C_GUIDE\tshare=1/4294967296
C_GUIDE\tshare= 1/2
c_Reset\tunknown=1
=== stdout
A_DEBUG The seed given is 1
A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1
A_STATEID super=0\tinit=0\ttrans=
A_GUIDE\tevent=SHIL\tchannel=in\tiokind=input\treachable=1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_COVERAGE\tstates=3/4\ttransitions=2/8\treachable=1
A_GUIDE\tevent=SHIL\tchannel=in\tiokind=input\treachable=1
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_COVERAGE\tstates=3/4\ttransitions=3/8\treachable=1
A_IOKIND\tchannel=in\tiokind=input
A_IOKIND\tchannel=in\tiokind=input
A_RESET
A_IOKIND\tchannel=out\tiokind=output
A_STATEID super=0\tinit=0\ttrans=
A_COVERAGE\tstates=3/4\ttransitions=3/8\treachable=1
A_GUIDE\tevent=SHIL\tchannel=in\tiokind=input\treachable=1
A_ERROR WrongValue: share is not K/N with K below N
A_ERROR WrongValue: share is not K/N with K below N
A_ERROR WrongValue: share is not K/N with K below N
A_ERROR WrongValue: share is not K/N with K below N
A_ERROR WrongValue: share is not K/N with K below N
A_RESET
A_QUIT
