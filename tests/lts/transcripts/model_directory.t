# A directory is no model file.
=== args
--model=lts/transcripts
=== stdout
A_ERROR primer: lts/transcripts: error: cannot read the file: Is a directory
=== exit
1
