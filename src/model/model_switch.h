// A specification module that serves one of two modules in one program: the
// built-in example net (model/example_model.h) until a transition table is
// installed, then that table (model/table_model.h). primer links it so that one
// program answers for the example or for a model file loaded at start.
//
// table_model_install(model) keeps its contract and selects the table; null
// goes back to the example. Each module is compiled with its own names
// prefixed (model/module_symbols.def) and this module defines the graph
// interface once, forwarding every call to the module in use. The published
// sizes are the larger of the two: an example state (one byte) travels in a
// zero-padded four-byte block, which compares and hashes exactly as the one
// byte does, so the example's answers do not change.
#pragma once

/// True while an installed table is served, false while the example is.
bool model_switch_serves_table();
