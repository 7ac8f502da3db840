# "--seed" is no long option: "-" is an unknown option letter, and the rest
# of the word, "seed", is option s with the argument "eed", which reads as 0.
=== args
--seed
=== stdin
C_INPUTS
=== stdout
A_DEBUG The seed given is 0
A_ERROR usage: primer [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] [-d delta-event] [-S strategy]
=== exit
1
