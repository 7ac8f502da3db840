# A line is one command whatever its length: the long output below is LIQ
# with the offer x (not allowed, so the superstate stays), not LIQ followed
# by a second command "!x". Only the final newline is removed: a carriage
# return before it stays in the last field (blank after a command word). A NUL
# byte ends the line's text.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent=SHIL
C_OUTPUT\tevent=LIQ\{1100*\s}!x
C_STATE
C_\{3000*X}
C_OUTPUT\tchannel=out\tsuspension=1\{2000*\t}
C_INPUT\tevent=SHIL\{2000*\s}
C_INPUTS\tchannel=in\r
C_EOT\r
C_EOT\x00C_STATS
C_STA\x00TE
=== stdout
A_DEBUG The seed given is 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_OUTPUT_ERROR
A_STATE_START
\t marquage = {unite 0}
{2}\s
{3}\s
A_STATE_END
A_ERROR UnknownCommand: C_\{3000*X}
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_ERROR WrongValue: unknown channel
A_EOT_NO
A_EOT_NO
A_ERROR UnknownCommand: C_STA
A_QUIT
=== exit
0
