# A model file that cannot be read: one line naming file, line and fault;
# exit status 1, and no session.
=== args
--model
lts/transcripts/unbalanced.dot
-i
In
-o
Out
=== stdin
C_INPUTS
=== stdout
A_ERROR primer: lts/transcripts/unbalanced.dot:4: error: '{' on line 1 is never closed: '}' missing
=== exit
1
