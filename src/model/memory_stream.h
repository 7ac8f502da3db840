// A read/write stream held in memory, standing in for an anonymous temporary
// file: writes at the current position overwrite or extend the contents, and
// seeking, rewinding, position queries and line reads work as on a file. It
// needs no file system and makes no system call per operation.
#pragma once

#include <cstdio>

/// Opens an empty stream; null when memory is short. fclose releases it.
std::FILE* open_memory_stream();
