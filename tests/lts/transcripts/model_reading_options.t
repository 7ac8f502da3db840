# How a DOT file is read is set on the command line: with "|" joining outputs
# and only "Empty" meaning no response, "BTLE|CLOSED" is two outputs, TIMEOUT a
# real one, and "creak & bang" one output whose name is not an event value
# (hexadecimal: "0x" and the bytes).
=== args
-s
2
--model
lts/transcripts/door.dot
--output-separator=|
--quiet-outputs
Empty
-i
In
-o
Out
=== stdin
C_INPUT	event=In !knock
C_OUTPUTS
C_OUTPUT	event=Out !TIMEOUT
C_INPUT	event=In !push
C_OUTPUTS
C_OUTPUT	event=Out !0x637265616b2026206261
C_OUTPUT	event=Out !0x637265616b20262062616e67
C_INPUT	event=In !pull
C_OUTPUT	event=Out !BTLE
C_OUTPUTS
=== stdout
A_DEBUG The seed given is 2
A_INPUT_OK\tevent=In ! knock\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Out ! TIMEOUT\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Out ! TIMEOUT\tchannel=out\tsuspension=0
A_INPUT_OK\tevent=In ! push\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Out ! 0x637265616b20262062616e67\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_ERROR
A_OUTPUT_OK\tevent=Out ! 0x637265616b20262062616e67\tchannel=out\tsuspension=0
A_INPUT_OK\tevent=In ! pull\tchannel=in
A_OUTPUT_OK\tevent=Out ! BTLE\tchannel=out\tsuspension=0
A_OUTPUTS_START
A_EVENT\tevent=Out ! CLOSED\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_QUIT
