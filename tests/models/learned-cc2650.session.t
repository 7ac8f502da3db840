# A learned Mealy machine compiled by make model (primer-learned-cc2650 from
# examples/learned/bluetooth-CC2650.dot): the inputs of s0 in file order, a step
# that answers a packet of two layers, and its state numbers (s1 is state 1;
# the step's own state between input and output is 6, the second step's).
=== args
-s
1
-i
In
-o
Out
=== stdin
C_INPUTS
C_INPUT	event=In !connection_req
C_STATE
C_OUTPUTS
C_OUTPUT	event=Out !BTLE !BTLE_DATA
C_STATE
C_OUTPUTS
C_EOT
C_INPUT	event=In !version_req
C_OUTPUT	event=Out !BTLE !BTLE_CTRL !BTLE_DATA !LL_VERSION_IND
C_STATE
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=In ! scan_req\tchannel=in
A_EVENT\tevent=In ! connection_req\tchannel=in
A_EVENT\tevent=In ! length_req\tchannel=in
A_EVENT\tevent=In ! length_rsp\tchannel=in
A_EVENT\tevent=In ! feature_rsp\tchannel=in
A_EVENT\tevent=In ! feature_req\tchannel=in
A_EVENT\tevent=In ! version_req\tchannel=in
A_EVENT\tevent=In ! mtu_req\tchannel=in
A_EVENT\tevent=In ! pairing_req\tchannel=in
A_INPUTS_END
A_INPUT_OK\tevent=In ! connection_req\tchannel=in
A_STATE_START
\t state number
6\s
A_STATE_END
A_OUTPUTS_START
A_EVENT\tevent=Out ! BTLE ! BTLE_DATA\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Out ! BTLE ! BTLE_DATA\tchannel=out\tsuspension=0
A_STATE_START
\t state number
1\s
A_STATE_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_NO
A_INPUT_OK\tevent=In ! version_req\tchannel=in
A_OUTPUT_OK\tevent=Out ! BTLE ! BTLE_CTRL ! BTLE_DATA ! LL_VERSION_IND\tchannel=out\tsuspension=0
A_STATE_START
\t state number
3\s
A_STATE_END
A_QUIT
