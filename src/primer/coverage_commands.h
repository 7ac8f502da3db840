// The commands of tests made of many runs: C_COVERAGE (how much of the model
// the runs have taken), C_RESET (a new run from the initial superstate) and
// C_GUIDE (the next step aimed at what is not yet covered). The reader calls
// the field checks, the command loop the answers.
#pragma once

#include "terms/terms.h"

/// C_COVERAGE with its fields: "detail" (an integer; non-zero asks for every
/// state and transition), "share" (K/N: the answer adds whether an uncovered
/// transition of part K of N can still be reached) and "split" (how the share
/// is cut, as for C_GUIDE) and "budget" (as for C_GUIDE); an error command when
/// one is malformed.
main_command coverage_command(char* fields);
/// C_GUIDE with its fields: "share" (K/N: aim first at the part K of N),
/// "split" ("transitions", the default, "steps" or "walk": see GuideShare),
/// "budget" (the whole test's steps, with split=walk only), "check" (target
/// checks: 1 the pending one, 2 open ones too) and "defer" (a flag: checks
/// deferred, see ut_guide_checked); an error command when one is malformed.
main_command guide_command(char* fields);

/// Carries out C_Reset, C_Coverage, C_CoverageDetail or C_Guide and writes its
/// answer on standard output.
void answer_coverage_command(main_command command);
