// The engine's notes as lines of the driver protocol on standard output:
// A_DEBUG, A_WARNING and A_ERROR lines between the answers.
#pragma once

/// Makes the engine write its notes as protocol lines (for the rest of the
/// process). primer_main calls it; so do tests that drive the reader or the
/// engine without it.
void use_protocol_notes();
