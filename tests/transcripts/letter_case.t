# Gate names are compared without regard to letter case and printed as first
# spelled: here on the command line, before the model names them. Command
# words ignore case too; channel names do not.
=== args
-s
5
-i
shil
-o
Liq,cHoC
=== stdin
c_inputs
C_Input\tevent=SHIL
c_outputs\tchannel=out
C_OUTPUTS\tchannel=OUT
C_IOKIND\tiokind=OUTPUT
C_CHANNELS\tiokind=Input
C_OUTPUT\tevent=liq
C_GETINPUT\tevent=Shil
c_quit
=== stdout
A_DEBUG The seed given is 5
A_INPUTS_START
A_EVENT\tevent=shil\tchannel=in
A_INPUTS_END
A_INPUT_OK\tevent=shil\tchannel=in
A_OUTPUTS_START
A_EVENT\tevent=Delta\tchannel=out\tsuspension=1
A_EVENT\tevent=Liq\tchannel=out\tsuspension=0
A_OUTPUTS_END
A_ERROR WrongValue: unknown channel
A_IOKIND\tchannel=out\tiokind=output
A_CHANNELS_START
A_CHANNEL\tchannel=in\tiokind=input
A_CHANNELS_END
A_OUTPUT_OK\tevent=Liq\tchannel=out\tsuspension=0
A_GETINPUT_OK\tevent=shil\tchannel=in
A_QUIT
=== exit
0
