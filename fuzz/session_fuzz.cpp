// Fuzz target: a whole primer session, in-process.
//
// Input layout: the first byte picks the strategy option and the seed. When
// the rest begins with "#!", that first line gives more options, separated by
// blanks, after the fixed ones ("-i SHIL -o LIQ,CHOC"); they may override them.
// The session is one of the built-in model: options that would read a model
// file (--model and how to read it) are left out with their values.
// Everything after is primer's standard input. The run's standard output is
// checked: one well-formed answer per command, in step, ending in A_QUIT.
//
// primer keeps module-level state; the engine is reset after every run as the
// engine's own tests do, and the options are read afresh. Nothing that a
// driver can write ends the process: C_QUIT and the end of the input end the
// session, and primer_main returns.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_internal.h"
#include "fuzz/answer_check.h"
#include "fuzz/fuzz_support.h"
#include "primer/primer.h"
#include "primer/reader.h"

namespace {

const char* const kStrategies[] = {"ioco", "traces", "sim", "bogus"};

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool reads_a_model_file(const std::string& word) {
  for (const char* name : {"--model", "--hide", "--quiet-outputs", "--output-separator"}) {
    if (word.rfind(name, 0) == 0 &&
        (word.size() == std::strlen(name) || word[std::strlen(name)] == '=')) {
      return true;
    }
  }
  return false;
}

struct Run {
  int status;
  std::string output;
};

Run run_primer(std::vector<std::string> args, const std::string& input,
               fuzz::StdoutCapture& capture) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Run run{};
  {
    fuzz::ByteStream stdin_bytes(input);
    set_command_input(stdin_bytes.get());
    run.status = primer_main(static_cast<int>(args.size()), argv.data());
    set_command_input(nullptr);
  }
  // The gate lists are primer's, handed to the engine for the run.
  ut_gates inputs = engine_core().caesar_input_gates;
  ut_gates outputs = engine_core().caesar_output_gates;
  engine_start_afresh();
  for (ut_gates gates : {inputs, outputs})
    if (gates != nullptr) freelist_ut_gates(gates);
  run.output = capture.take();
  return run;
}

fuzz::StdoutCapture* capture = nullptr;

// A first run starts what lives as long as the process: the model's scratch
// stream and the channels (the engine starts afresh after every run).
void first_run() {
  capture = new fuzz::StdoutCapture();
  run_primer({"primer", "-s", "1", "-i", "SHIL", "-o", "LIQ,CHOC"}, "", *capture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = (fuzz::set_up_for_the_process(first_run), true);
  (void)started;
  if (size == 0) return 0;

  std::vector<std::string> args = {"primer",
                                   "-s",
                                   std::to_string(1 + data[0] / 4),
                                   "-S",
                                   kStrategies[data[0] % 4],
                                   "-i",
                                   "SHIL",
                                   "-o",
                                   "LIQ,CHOC"};
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (input.rfind("#!", 0) == 0) {
    std::size_t end = input.find('\n');
    std::string line = input.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    line = line.substr(0, line.find('\0'));
    const std::vector<std::string> words = words_of(line);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (reads_a_model_file(words[i])) {
        if (words[i].find('=') == std::string::npos) ++i;
        continue;
      }
      args.push_back(words[i]);
    }
    input = end == std::string::npos ? std::string() : input.substr(end + 1);
  }
  const Run run = run_primer(args, input, *capture);

  fuzz::SessionCheck check = fuzz::check_session(input, run.output);
  if (!check.ok) fuzz::property_failed("session_fuzz", check.problem);
  if (run.status != (check.usage_error ? 1 : 0))
    fuzz::property_failed("session_fuzz", "exit status " + std::to_string(run.status));
  return 0;
}
