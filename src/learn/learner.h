// The learners behind learn_mealy.
#pragma once

#include "learn/learn.h"

namespace learn {

LearnResult learn_lsharp(ObservationTree& tree, const LearnSettings& settings);
LearnResult learn_lstar(ObservationTree& tree, const LearnSettings& settings);

}  // namespace learn
