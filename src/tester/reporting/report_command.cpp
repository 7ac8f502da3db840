/*
 * Runs the tester's "report" command, which makes the report files from a saved log. parse() turns
 * the arguments into a ReportArguments or an error, and report_command() then checks the file
 * names, reads the log, builds the report, writes the files and prints the message. The check of
 * the names has to come before any writing, so that an output cannot replace the log or the model.
 * The exit status is 0 for success or help and 2 for a bad command line or a SetupError.
 */
#include "tester/reporting/report_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "base/command_line.h"
#include "base/files.h"
#include "base/printable.h"
#include "tester/link/line_link.h"
#include "tester/reporting/report_from_log.h"

namespace tester {
namespace {

// An empty path in files means that this output was not asked for; parse() lets the command
// through only when at least one is set, apart from --help.
struct ReportArguments {
  std::string log;
  ReportFiles files;
  std::optional<std::string> name;   // the test's name, over the log's
  std::optional<std::string> model;  // the model file, read for a DOT model's machine
  bool help = false;
};

// Returns none and sets `error` on a bad command line.
std::optional<ReportArguments> parse(const std::vector<std::string>& args, std::string& error) {
  ReportArguments parsed;
  CLI::App app;
  // Called without a name, this removes CLI11's built-in help flag, which would end the parse with
  // an exception. The flag added next only sets a field.
  app.set_help_flag();
  app.add_flag("-h,--help", parsed.help);
  // A plain string, so that --model can share the loop with the two output files. It is moved over
  // to the optional afterwards, which stays unset when the option is absent.
  std::string model;
  for (const auto& file :
       {std::pair{"--html", &parsed.files.html}, std::pair{"--junit", &parsed.files.junit},
        std::pair{"--model", &model}}) {
    // The callback copies the pair, since the loop variable is gone by the time the arguments are
    // parsed. The strings it points to live in this function and outlast the parse.
    app.add_option_function<std::string>(file.first,
                                         [file](const std::string& value) {
                                           if (value.empty())
                                             throw command_line::BadValue("the option " +
                                                                          std::string(file.first) +
                                                                          " needs a file name");
                                           *file.second = value;
                                         })
        ->type_name("FILE")
        ->trigger_on_parse();
  }
  app.add_option_function<std::string>(
         "--name",
         [&parsed](const std::string& value) {
           if (value.empty()) throw command_line::BadValue("the test's name may not be empty");
           parsed.name = value;
         })
      ->type_name("NAME")
      ->trigger_on_parse();
  std::vector<std::string> logs;
  if (const auto fault = command_line::parse(app, args, false, logs)) {
    error = fault->message;
    return std::nullopt;
  }
  // Comes before the checks on the log and the outputs, so "report --help" works with no other
  // argument.
  if (parsed.help) return parsed;
  if (logs.size() > 1) {
    error = "give one log, not '" + logs[0] + "' and '" + logs[1] + "'";
  } else if (logs.empty()) {
    error = "give the log to make the report of";
  } else if (parsed.files.html.empty() && parsed.files.junit.empty()) {
    error = "give --html FILE, --junit FILE or both";
  }
  if (!logs.empty()) parsed.log = logs[0];
  if (!model.empty()) parsed.model = model;
  // Relies on `error` being empty on entry: a text left over from before would turn a good command
  // line into a failure.
  return error.empty() ? std::optional<ReportArguments>(parsed) : std::nullopt;
}

}  // namespace

// Returns the text instead of printing it; report_command() sends it to standard output when help
// was asked for.
std::string report_usage(const std::string& program) {
  return "usage: " + program +
         " report LOG [--html FILE] [--junit FILE] [--name NAME] [--model FILE]\n"
         "\n"
         "Makes the HTML page and the JUnit XML file of a test from its log (tester -l),\n"
         "as --report and --junit do at the end of the test.\n"
         "\n"
         "  --html FILE   write the HTML page to FILE\n"
         "  --junit FILE  write the JUnit XML file to FILE\n"
         "  --name NAME   the test's name in both (default: the one its log gives)\n"
         "  --model FILE  the test's model again, to show a DOT model's Mealy machine\n"
         "                (the model the log names is never opened)\n";
}

int report_command(const std::string& program, const std::vector<std::string>& args) {
  std::string error;
  const std::optional<ReportArguments> parsed = parse(args, error);
  // A bad command line gets a pointer to the help instead of the whole usage text, and goes to
  // standard error.
  if (!parsed) {
    std::cerr << "tester report: " << error << "\nTry '" << program << " report --help'.\n";
    return 2;
  }
  if (parsed->help) {
    std::cout << report_usage(program);
    return 0;
  }
  try {
    // The files that are read are listed with their roles, so that a clash with an output can be
    // reported in words the user knows from the command line.
    std::vector<files::FileRole> inputs = {{parsed->log, "the log to report"}};
    if (parsed->model) inputs.push_back({*parsed->model, "the model (--model)"});
    if (const std::optional<std::string> clash =
            files::overwritten_file(inputs, {{parsed->files.html, "the page (--html)"},
                                             {parsed->files.junit, "the JUnit file (--junit)"}}))
      throw SetupError(*clash);
    // Binary mode keeps the log's bytes as they are, without newline translation on platforms that
    // do it.
    std::ifstream in(parsed->log, std::ios::binary);
    if (!in) throw SetupError("cannot read the log " + parsed->log + ": " + std::strerror(errno));
    // Only the model from the command line is handed over, in keeping with what the usage text
    // promises about the log's own model.
    report::TestReport made =
        report_from_log(in, parsed->log, {program, parsed->log, true, parsed->model});
    // Must come before the files are written, so that the page and the JUnit file both carry the
    // given name.
    if (parsed->name) made.name = *parsed->name;
    write_report_files(made, parsed->files);
    // The message holds the log's cause and message: no control byte of an
    // untrusted file reaches the terminal.
    std::cout << escaped(made.message) << "\n";
    return 0;
  } catch (const SetupError& failure) {
    // Only a SetupError ends here; other exceptions pass on to the caller. The text is escaped as
    // well, because it can contain file names.
    std::cerr << "tester report: error: " << escaped(failure.what()) << "\n";
    return 2;
  }
}

}  // namespace tester
