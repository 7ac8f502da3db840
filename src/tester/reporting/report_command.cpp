#include "tester/reporting/report_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "base/files.h"
#include "base/printable.h"
#include "tester/link/line_link.h"
#include "tester/reporting/report_from_log.h"

namespace tester {
namespace {

struct ReportArguments {
  std::string log;
  ReportFiles files;
  bool help = false;
};

// Returns none and sets `error` on a bad command line.
std::optional<ReportArguments> parse(const std::vector<std::string>& args, std::string& error) {
  ReportArguments parsed;
  bool have_log = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      continue;
    }
    std::string* target = nullptr;
    std::string name = arg, value;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name == "--html") target = &parsed.files.html;
    if (name == "--junit") target = &parsed.files.junit;
    if (target) {
      if (equals == std::string::npos) {
        if (i + 1 == args.size()) {
          error = "the option " + name + " needs a value (FILE)";
          return std::nullopt;
        }
        value = args[++i];
      }
      if (value.empty()) {
        error = "the option " + name + " needs a file name";
        return std::nullopt;
      }
      *target = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    } else if (have_log) {
      error = "give one log, not '" + parsed.log + "' and '" + arg + "'";
      return std::nullopt;
    } else {
      parsed.log = arg;
      have_log = true;
    }
  }
  if (parsed.help) return parsed;
  if (!have_log) {
    error = "give the log to make the report of";
  } else if (parsed.files.html.empty() && parsed.files.junit.empty()) {
    error = "give --html FILE, --junit FILE or both";
  }
  return error.empty() ? std::optional<ReportArguments>(parsed) : std::nullopt;
}

}  // namespace

std::string report_usage(const std::string& program) {
  return "usage: " + program +
         " report LOG [--html FILE] [--junit FILE]\n"
         "\n"
         "Makes the HTML page and the JUnit XML file of a test from its log (tester -l),\n"
         "as --report and --junit do at the end of the test.\n"
         "\n"
         "  --html FILE   write the HTML page to FILE\n"
         "  --junit FILE  write the JUnit XML file to FILE\n";
}

int report_command(const std::string& program, const std::vector<std::string>& args) {
  std::string error;
  const std::optional<ReportArguments> parsed = parse(args, error);
  if (!parsed) {
    std::cerr << "tester report: " << error << "\nTry '" << program << " report --help'.\n";
    return 2;
  }
  if (parsed->help) {
    std::cout << report_usage(program);
    return 0;
  }
  try {
    if (const std::optional<std::string> clash =
            files::overwritten_file({{parsed->log, "the log to report"}},
                                    {{parsed->files.html, "the page (--html)"},
                                     {parsed->files.junit, "the JUnit file (--junit)"}}))
      throw SetupError(*clash);
    std::ifstream in(parsed->log, std::ios::binary);
    if (!in) throw SetupError("cannot read the log " + parsed->log + ": " + std::strerror(errno));
    const report::TestReport made = report_from_log(in, parsed->log, {program, parsed->log});
    write_report_files(made, parsed->files);
    // The message holds the log's cause and message: no control byte of an
    // untrusted file reaches the terminal.
    std::cout << escaped(made.message) << "\n";
    return 0;
  } catch (const SetupError& failure) {
    std::cerr << "tester report: error: " << escaped(failure.what()) << "\n";
    return 2;
  }
}

}  // namespace tester
