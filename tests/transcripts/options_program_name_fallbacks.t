# Empty option arguments: no gate in either list (two warnings, in this
# order), an empty suspension event (it holds no event) and an empty strategy
# name. The fallback lines name the program as invoked.
=== argv0
./bin/my-primer
=== args
-s
3
-i

-o

-d

-S

=== stdin
C_OUTPUTS
C_INPUTS
=== stdout
A_DEBUG The seed given is 3
A_WARNING input gate list is empty
A_WARNING output gate list is empty
A_ERROR could not parse delta-event: ""
A_ERROR ./bin/my-primer: can not parse delta-event:\s
A_ERROR ./bin/my-primer: using default delta-event: Delta
A_ERROR ./bin/my-primer: unknown strategy:\s
A_ERROR ./bin/my-primer: using default strategy: ioco
A_ERROR ./bin/my-primer: known strategies: ioco traces sim
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUTS_START
A_INPUTS_END
A_QUIT
=== exit
0
