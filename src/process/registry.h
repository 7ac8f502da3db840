// The children that are still running, kept where a signal handler can reach
// them: stop_children_on_termination() stops them when the program is
// interrupted. Internal to the process library.
#pragma once

#include <sys/types.h>

namespace process::registry {

/// Notes a child: the handler will signal `target` (the pid, or minus the pid
/// for a child that leads a process group of its own).
void add(pid_t target);
/// Forgets it once it has been collected.
void remove(pid_t target);

}  // namespace process::registry
