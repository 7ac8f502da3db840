// Runs the exploration engine on a generated table model inside a benchmark
// process, set up the way primer sets itself up for its own model.
#pragma once

#include "caesar/caesar_table.h"
#include "model/table_model.h"

/// Starts the engine afresh on the model: channels "in" (gate IN) and "out"
/// (gate OUT, suspension event Delta, quiescence observable), strategy ioco,
/// seed 1; computes the first superstate, the closure of the initial state.
/// The model must stay alive while the engine uses it.
void start_engine(const TableModel& model);

/// Puts the engine back before the first expansion: the menu and the current
/// superstate are released and a new superstate holds the initial state alone,
/// not yet expanded. With forget_history the state history table starts empty
/// too, so the next expansion meets every state for the first time.
void restart_superstate(bool forget_history);
