# --model without its file is a usage error, named on standard error.
=== args
-i
SHIL
--model
=== stdout
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== stderr
primer: option '--model' requires an argument
=== exit
1
