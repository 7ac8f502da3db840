# The alternating bit protocol with its channel gates c2, c3, c5 and c6 hidden,
# inputs on r1 and outputs on s4. After r1 ! d1 the protocol may lose and
# resend messages internally, but it must deliver: no input is enabled, the
# only allowed output is s4 ! d1 and quiescence is refused. After the delivery
# the acknowledgement travels internally back to the sender, which reads
# again (r1 ! d1 or r1 ! d2) and is quiescent while it waits.
=== args
-s
1
-i
r1
-o
s4
=== stdin
C_INPUTS
C_OUTPUTS
C_INPUT\tevent=r1 !d1
C_INPUTS
C_OUTPUTS
C_OUTPUT\tchannel=out\tsuspension=1
C_OUTPUT\tevent=s4 !d2
C_EOT
C_OUTPUT\tevent=s4 ! d1
C_INPUTS
C_OUTPUTS
C_EOT
C_OUTPUT\tchannel=out\tsuspension=1
C_INPUT\tevent=r1(d2)
C_INPUT\tevent=r1 !d2
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=r1 ! d1\tchannel=in
A_EVENT\tevent=r1 ! d2\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_OK\tevent=r1 ! d1\tchannel=in
A_INPUTS_START
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=s4 ! d1\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_ERROR
A_OUTPUT_ERROR
A_EOT_NO
A_OUTPUT_OK\tevent=s4 ! d1\tchannel=out\tsuspension=0
A_INPUTS_START
A_EVENT\tevent=r1 ! d1\tchannel=in
A_EVENT\tevent=r1 ! d2\tchannel=in
A_INPUTS_END
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_EOT_NO
A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1
A_ERROR ParseErrorEvent: r1(d2)
A_INPUT_OK\tevent=r1 ! d2\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=s4 ! d2\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
