# A hidden gate that occurs nowhere in the file draws a warning on standard
# error, as the model compiler's does; the run goes on.
=== args
-s
3
--model
examples/models/example.aut
--hide
SHIL,nope
-i
SHIL
-o
LIQ,CHOC
=== stdin
C_INPUTS
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 3
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0
A_EVENT\tevent=CHOC\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
=== stderr
primer: examples/models/example.aut: warning: hidden gate 'nope' does not occur in the file
