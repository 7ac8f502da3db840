# primer --model reads a DOT Mealy machine: each step is its input, then its
# outputs in order; "TIMEOUT" means no response. A name the driver spells first
# ("Creak") is printed as the driver spelt it, as in a compiled model.
=== args
-s
1
--model
lts/transcripts/door.dot
-i
In
-o
Out
=== stdin
C_INPUTS
C_OUTPUT	event=Out !Creak
C_INPUT	event=In !push
C_OUTPUTS
C_OUTPUT	channel=out	suspension=1
C_OUTPUT	event=Out ! creak
C_OUTPUT	event=out !BANG
C_OUTPUTS
C_INPUT	event=In !pull
C_OUTPUTS
C_STATE
C_OUTPUT	event=Out !BTLE !CLOSED
C_INPUT	event=In !knock
C_OUTPUTS
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=In ! push\tchannel=in
A_EVENT\tevent=In ! knock\tchannel=in
A_INPUTS_END
A_OUTPUT_ERROR
A_INPUT_OK\tevent=In ! push\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Out ! Creak\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_ERROR
A_OUTPUT_OK\tevent=Out ! Creak\tchannel=out\tsuspension=0
A_OUTPUT_OK\tevent=Out ! bang\tchannel=out\tsuspension=0
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_OK\tevent=In ! pull\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Out ! BTLE ! CLOSED\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_STATE_START
\t state number
4\s
A_STATE_END
A_OUTPUT_OK\tevent=Out ! BTLE ! CLOSED\tchannel=out\tsuspension=0
A_INPUT_OK\tevent=In ! knock\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_QUIT
