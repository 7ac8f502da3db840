# A suspension event with offers prints each offer as " ! " and its value:
# applications with their arguments in "( " and " )" separated by ", ",
# infix applications as prefix ones (left-associated, one precedence), "3.5"
# as "." applied to 3 and 5; parentheses, comments and "()" leave no trace,
# "?" prints as "!", and names keep the spelling met first ("q" is the gate's
# Q). The dropped double quotes go to standard error. A driver text that
# differs only in letter case and spacing is the same event.
=== args
-s
1
-i
SHIL
-o
LIQ,CHOC
-d
Q !f(x, g(y), +) ?a + b - c !3.5 !((z)) !f() !f(,a) !a mod b !-(3) !0-3 !"q" !a_b !x (* c *) !1abc !a==b
=== stdin
C_OUTPUTS
C_OUTPUT\tevent=q!F(X,G(Y),+)!-(+(a,b),c)!.(3,5)!z!f!f(a)!mod(a,b)!-(3)!-(0,3)!q!A_B!x!1ABC!==(a,b)\tchannel=out\tsuspension=1
C_OUTPUT\tevent=Q !f(x, g(y), +) !a + b - c !3.5 !z !f !f(a) !a mod b !-(3) !0-3 !q !a_b !x !1abc !a == b !extra\tsuspension=1
=== stdout
A_DEBUG The seed given is 1
A_OUTPUTS_START
A_EVENT\tevent=Q ! f( x, g( y ), + ) ! -( +( a, b ), c ) ! .( 3, 5 ) ! z ! f ! f( a ) ! mod( a, b ) ! -( 3 ) ! -( 0, 3 ) ! Q ! a_b ! x ! 1abc ! ==( a, b )\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Q ! f( x, g( y ), + ) ! -( +( a, b ), c ) ! .( 3, 5 ) ! z ! f ! f( a ) ! mod( a, b ) ! -( 3 ) ! -( 0, 3 ) ! Q ! a_b ! x ! 1abc ! ==( a, b )\tchannel=out\tsuspension=1
A_ERROR Inconsistency: event and suspension fields contradict each other
A_QUIT
=== stderr
""\c
=== exit
0
