# A label whose input line holds a '/' before the line break can be read two
# ways: refused with file and line, and no session.
=== args
--model
lts/transcripts/ambiguous.dot
-i
In
-o
Out
=== stdin
C_INPUTS
=== stdout
A_ERROR primer: lts/transcripts/ambiguous.dot:5: error: label 'ClientKeyExchange / Empty<br/>ConnectionClosed' has a '/' before its line break: is 'ClientKeyExchange / Empty' one input, or an input and its output?
=== exit
1
