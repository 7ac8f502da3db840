# A usage error ends the run before the model is judged: the usage line only.
=== args
--model
lts/transcripts/unbalanced.dot
-x
=== stdout
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
