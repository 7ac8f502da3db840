# A model file that does not exist.
=== args
--model
lts/transcripts/nowhere.dot
=== stdout
A_ERROR primer: lts/transcripts/nowhere.dot: error: cannot open the file: No such file or directory
=== exit
1
