# How the command word is taken from a line. Blanks (space, tab, vertical
# tab, form feed, carriage return) before it are skipped, and a line of blanks
# only gets no answer. The word ends at a blank, at the end of the line or at
# a byte outside 7-bit ASCII; that byte is passed over like a blank, so
# "C_INPUT" + 0xC3 + "event=SHIL" is an input command. A line that starts with
# such a byte has an empty word and is skipped like a blank line. The word
# must equal a command word as a whole ("C_EOT=x" does not), letter case
# aside. Commands without fields ignore the rest of their line. The message
# of an unknown command is the whole line as read: leading blanks, a "%" and
# a final carriage return included.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
\x0b\x0c\r
\x80C_STATE
  \x80C_EOT
 \t C_Inputs
C_INPUT\xc3event=SHIL
C_STATE\x80junk
C_\x80STATE
 C_EOT=x
  foo  bar
foo\r
C_%s%d
c_StAtS\tevent=LIQ
C_EOT\x0bC_QUIT
C_STATEID now
C_OUTPUTS\x0b\tchannel=out
C_QUIT please
C_INPUTS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=SHIL\tchannel=in
A_INPUTS_END
A_INPUT_OK\tevent=SHIL\tchannel=in
A_STATE_START
\t marquage = {unite 0}
{2}\s
{3}\s
A_STATE_END
A_ERROR UnknownCommand: C_\x80STATE
A_ERROR UnknownCommand:  C_EOT=x
A_ERROR UnknownCommand:   foo  bar
A_ERROR UnknownCommand: foo\r
A_ERROR UnknownCommand: C_%s%d
A_STATS\t #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0 #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 3 #eventsmax 2 #eventsexp 3
A_EOT_NO
A_STATEID super=0\tinit=1-2\ttrans=
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
=== exit
0
