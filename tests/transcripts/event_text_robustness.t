# Event texts: characters that the lexer drops (double quotes, "$", bytes
# from 0x80 on, an underscore that does not join two letters or digits) go
# to standard error, and only as far as the parse gets: nothing after the
# token that fails it, nothing inside a comment. A byte 0xC3 between letters
# splits a name in two, which does not parse. A NUL byte ends the line's
# text. Deep nesting, long offer lists and long infix chains parse (and are
# not enabled); a nesting far too deep for the parser is a parse error, not
# a crash.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUT\tevent="SHIL"
C_INPUT\tevent=SHIL (*\x80 " *)
C_OUTPUT\tevent=LIQ $ ;
C_OUTPUT\tevent=LIQ ; $
C_OUTPUT\tevent=SH\xc3IL
C_OUTPUT\tevent=_LIQ_\x00 junk
C_INPUT\tevent=SHIL !\{5000*(}a\{5000*)}
C_INPUT\tevent=SHIL !\{20000*(}a\{20000*)}
C_INPUT\tevent=SHIL !\{2000*f(}a\{2000*)}
C_INPUT\tevent=SHIL\{5000* !a}
C_INPUT\tevent=SHIL !\{3000*a + }a
C_STATE
=== stdout
A_DEBUG The seed given is 1
A_INPUT_OK\tevent=SHIL\tchannel=in
A_INPUT_OK\tevent=SHIL\tchannel=in
A_ERROR ParseErrorEvent: LIQ $ ;
A_ERROR ParseErrorEvent: LIQ ; $
A_ERROR ParseErrorEvent: SH\xc3IL
A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0
A_INPUT_ERROR
A_ERROR ParseErrorEvent: SHIL !\{20000*(}a\{20000*)}
A_INPUT_ERROR
A_INPUT_ERROR
A_INPUT_ERROR
A_STATE_START
\t marquage = {unite 0}
{0}\s
A_STATE_END
A_QUIT
=== stderr
""$\xc3__\c
=== exit
0
