// "tester report LOG [--html FILE] [--junit FILE]": a logged test's HTML page
// and JUnit file, made afterwards from its log alone (a failing CI run's log
// is enough). The same ReportBuilder makes them as during the test.
#pragma once

#include <string>
#include <vector>

namespace tester {

/// Runs the command with the arguments after "report"; returns the exit
/// status: 0 when the files were written, 2 on a bad command line, an
/// unreadable or malformed log, or a file that cannot be written.
int report_command(const std::string& program, const std::vector<std::string>& args);

/// The usage of the command.
std::string report_usage(const std::string& program);

}  // namespace tester
