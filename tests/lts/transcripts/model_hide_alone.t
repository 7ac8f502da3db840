# --hide says how to read a model file: without --model it is an error.
=== args
-i
SHIL
--hide
LIQ
=== stdout
A_ERROR primer: --hide applies to a model file given with --model
=== exit
1
