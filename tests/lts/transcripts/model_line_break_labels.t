# primer --model reads a TLS server whose labels put a line break between the
# inputs and the outputs (lts/transcripts/tls-server.dot, no initial marker:
# s0 comes first): ClientHelloRSA answers three outputs joined by " / ",
# ClientKeyExchange "Empty" (no response), and each input of a " | " list has
# the list's step. "Alert Fatal (Unexpected message)" holds blanks and
# parentheses, so its event names its bytes in hexadecimal.
=== args
-s
1
--model
lts/transcripts/tls-server.dot
-i
In
-o
Out
=== stdin
C_INPUTS
C_INPUT\tevent=In !ClientHelloRSA
C_OUTPUT\tevent=Out !ServerHello
C_OUTPUT\tevent=Out !Certificate
C_OUTPUT\tevent=Out !ServerHelloDone
C_INPUT\tevent=In !ClientKeyExchange
C_OUTPUTS
C_INPUT\tevent=In !ChangeCipherSpec
C_OUTPUTS
C_INPUT\tevent=In !ClientHelloRSA
C_OUTPUTS
C_OUTPUT\tevent=Out !0x416c65727420466174616c2028556e6578706563746564206d65737361676529
C_OUTPUT\tevent=Out !ConnectionClosed
C_STATE
C_QUIT
=== stdout
A_DEBUG The seed given is 1
A_INPUTS_START
A_EVENT\tevent=In ! ClientHelloRSA\tchannel=in
A_EVENT\tevent=In ! ClientKeyExchange\tchannel=in
A_EVENT\tevent=In ! ChangeCipherSpec\tchannel=in
A_EVENT\tevent=In ! Finished\tchannel=in
A_EVENT\tevent=In ! ApplicationData\tchannel=in
A_INPUTS_END
A_INPUT_OK\tevent=In ! ClientHelloRSA\tchannel=in
A_OUTPUT_OK\tevent=Out ! ServerHello\tchannel=out\tsuspension=0
A_OUTPUT_OK\tevent=Out ! Certificate\tchannel=out\tsuspension=0
A_OUTPUT_OK\tevent=Out ! ServerHelloDone\tchannel=out\tsuspension=0
A_INPUT_OK\tevent=In ! ClientKeyExchange\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_OK\tevent=In ! ChangeCipherSpec\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_OUTPUTS_END
A_INPUT_OK\tevent=In ! ClientHelloRSA\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Out ! 0x416c65727420466174616c2028556e6578706563746564206d65737361676529\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_OUTPUT_OK\tevent=Out ! 0x416c65727420466174616c2028556e6578706563746564206d65737361676529\tchannel=out\tsuspension=0
A_OUTPUT_OK\tevent=Out ! ConnectionClosed\tchannel=out\tsuspension=0
A_STATE_START
\t state number
2\s
A_STATE_END
A_QUIT
