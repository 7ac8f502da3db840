// Soak driver: runs one primer process over a long stream of random driver
// lines, valid and malformed, and checks that it never crashes, that every
// command gets exactly one well-formed answer in step, and that its memory
// stays bounded.
//
//   soak_driver --primer PATH [--lines N] [--seed S] [--work DIR] [--max-growth-kib K]
//               [--strategy ioco|traces|sim]
//
// The lines use every command word (in any letter case, with blanks, bad
// separators, runs of tabs, carriage returns), random fields and keys, bad
// channels, kinds and flags, long lines, blank lines, bytes above 0x7F and NUL
// bytes, and event texts drawn from a fixed pool of valid and malformed texts.
// Shared terms made from new distinct event texts are kept for the whole run
// by design; since the pool is bounded, memory must level off once the pool
// has been seen. Noise bytes therefore go between fields, never into an event
// text, where they would make ever new texts.
//
// While primer runs, its resident size (VmRSS, VmHWM) is sampled together with
// how far it has read its input. Exit status 0 when all checks pass.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/answer_check.h"
#include "process/process.h"

namespace {

struct Settings {
  std::string primer;
  long lines = 1'000'000;
  unsigned long seed = 1;
  std::string work = ".";
  long max_growth_kib = 4096;
  std::string strategy;  // "-S" for primer; its default when empty
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "soak_driver: %s\nusage: soak_driver --primer PATH [--lines N] [--seed S] "
               "[--work DIR] [--max-growth-kib K] [--strategy NAME]\n",
               why);
  std::exit(2);
}

Settings read_settings(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) usage(("no value after " + option).c_str());
    const char* value = argv[++i];
    if (option == "--primer") {
      settings.primer = value;
    } else if (option == "--lines") {
      settings.lines = std::atol(value);
    } else if (option == "--seed") {
      settings.seed = std::strtoul(value, nullptr, 10);
    } else if (option == "--work") {
      settings.work = value;
    } else if (option == "--max-growth-kib") {
      settings.max_growth_kib = std::atol(value);
    } else if (option == "--strategy") {
      settings.strategy = value;
    } else {
      usage(("unknown option " + option).c_str());
    }
  }
  if (settings.primer.empty()) usage("no --primer given");
  if (settings.lines <= 0) usage("--lines must be positive");
  return settings;
}

// ---- Random driver lines ----

class Lines {
 public:
  explicit Lines(unsigned long seed) : random_(seed) { make_event_pool(); }

  std::string next();
  std::size_t pool_size() const { return events_.size() + large_events_.size(); }

 private:
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool chance(int per_mille) { return static_cast<int>(below(1000)) < per_mille; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

  void make_event_pool();
  std::string random_event(std::mt19937_64& random, int depth);
  std::string event_text();
  std::string command_word();
  std::string field();
  std::string junk(std::size_t max_length, bool any_byte);
  std::string noise();

  std::mt19937_64 random_;
  std::vector<std::string> events_;
  std::vector<std::string> large_events_;  // deep and long texts, drawn less often
};

// A fixed pool: the model's own events, malformed texts of every kind, deep and
// long texts, and texts made by a small grammar from a fixed seed (the same
// pool whatever the soak's seed).
void Lines::make_event_pool() {
  events_ = {"SHIL",        "LIQ",
             "CHOC",        "Delta",
             "shil",        "Liq",
             "cHoC",        "DELTA",
             "i",           "I",
             "SHIL !x",     "LIQ !1",
             "CHOC ?y",     "G",
             "ii",          "SHIL !",
             "!a",          "3 !a",
             "G ;",         "G !a = b",
             "G !a b",      "G !a b c",
             "G ![a]",      "G !f(,a)",
             "G !f(a,)",    "G !f(a)(b)",
             "\"SHIL\"",    "SH\xc3\xa9IL",
             "a_",          "_x",
             "(* comment",  "(* x *) LIQ",
             "LIQ (* open", "x:Nat",
             "G !3.5",      "G !-3",
             "G !-(3)",     "G !0-3",
             "Delta !x",    " LIQ ",
             "LIQ\r",       "SHIL\x01",
             "\xff\xfe",    "(*-E tagged *) SHIL",
             "(***)",       "(*+*) CHOC",
             "G !a == b",   "G !a ** b",
             "G!a?b",       "LIQ !x !y !z",
             "f(x)",        "G !f (x)",
             "G ?x:Nat",    "G !a * b",
             "G !a (b)",    "i !x",
             "SHIL $",      "LIQ 'x'",
             "CHOC `x`",    "SHIL | LIQ",
             "G !a\tb",     "G !\t+",
             "G\x7f!x"};
  large_events_.push_back("LIQ" + std::string(1100, ' ') + "!x");
  for (int depth : {10, 100, 1000, 5000, 9990, 10001}) {
    large_events_.push_back("G !" + std::string(static_cast<std::size_t>(depth), '(') + "a" +
                            std::string(static_cast<std::size_t>(depth), ')'));
  }
  large_events_.push_back("G !" + std::string(20000, '('));
  large_events_.push_back("G !f(" + std::string(5000, ',') + "a)");
  std::string offers = "G";
  for (int i = 0; i < 3000; ++i) offers += " !a";
  large_events_.push_back(offers);
  large_events_.push_back("G !" + std::string(5000, 'x'));
  std::string chain = "G !a";
  for (int i = 0; i < 2000; ++i) chain += " + a";
  large_events_.push_back(chain);
  std::string arguments = "G !f(a";
  for (int i = 0; i < 2000; ++i) arguments += ", b";
  large_events_.push_back(arguments + ")");

  std::mt19937_64 pool_random(20240601);
  for (int i = 0; i < 300; ++i) events_.push_back(random_event(pool_random, 0));
}

std::string Lines::random_event(std::mt19937_64& random, int depth) {
  auto below_r = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  static const std::vector<std::string> names = {
      "SHIL", "LIQ", "CHOC", "Delta", "G",  "i",   "x", "y", "f",
      "g",    "+",   "==",   "1",     "42", "a_b", "#", "-", "<>"};
  static const std::vector<std::string> glue = {" ", "", "  ", "\t", "\v", "(* c *)", "\"", "\xe9"};
  if (depth == 0) {
    std::string text = names[below_r(6)];
    std::size_t offers = below_r(4);
    for (std::size_t i = 0; i < offers; ++i) {
      text += glue[below_r(glue.size())];
      text += below_r(2) ? "!" : "?";
      text += glue[below_r(3)];
      text += random_event(random, 1);
    }
    if (below_r(10) == 0) text += std::string(1, ";,[]*=:)("[below_r(9)]);
    return text;
  }
  std::string term = names[below_r(names.size())];
  if (depth > 3) return term;
  switch (below_r(4)) {
    case 0: {
      std::string application = term + "(";
      std::size_t arguments = below_r(4);
      for (std::size_t i = 0; i < arguments; ++i) {
        if (i > 0) application += ", ";
        application += random_event(random, depth + 1);
      }
      return application + ")";
    }
    case 1:
      return term + " " + names[below_r(names.size())] + " " + random_event(random, depth + 1);
    case 2:
      return "(" + random_event(random, depth + 1) + ")";
    default:
      return term;
  }
}

std::string Lines::event_text() {
  // Half the time an event of the model, so that the superstate moves.
  if (chance(500)) return events_[below(4)];
  if (chance(5)) return pick(large_events_);
  return pick(events_);
}

std::string Lines::command_word() {
  static const std::vector<std::string> words = {
      "C_INPUT",    "C_INPUT",    "C_INPUT", "C_OUTPUT", "C_OUTPUT",  "C_OUTPUT", "C_GETINPUT",
      "C_INPUTS",   "C_OUTPUTS",  "C_EOT",   "C_STATS",  "C_STATEID", "C_STATE",  "C_IOKIND",
      "C_CHANNELS", "C_COVERAGE", "C_GUIDE", "C_GUIDE",  "C_RESET"};
  static const std::vector<std::string> wrong = {
      "C_STATES", "C_INPUTX", "hello", "C_", "C_QUITS", "C_EOT2", "QUIT", "c-input", "C__INPUT"};
  std::string word;
  if (chance(100)) {
    word = chance(500) ? pick(wrong) : junk(20, false);
  } else {
    word = pick(words);
  }
  if (chance(150)) {
    for (char& c : word)
      if (chance(500) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

// Printable bytes, or any bytes but the line end.
std::string Lines::junk(std::size_t max_length, bool any_byte) {
  std::size_t length = 1 + below(max_length);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char c = any_byte ? static_cast<char>(below(256)) : static_cast<char>(0x21 + below(0x5e));
    if (c == '\n') c = '.';
    text += c;
  }
  return text;
}

std::string Lines::field() {
  static const std::vector<std::string> channels = {"in",  "out",     "out",  "in",  "IN",
                                                    "Out", "nowhere", "in\r", " in", "out "};
  static const std::vector<std::string> flags = {
      "0", "1", "1", "-1", "2", "abc", "1x", "99999999999999999999", " 1", "+0"};
  static const std::vector<std::string> kinds = {"input",  "output", "INPUT",
                                                 "Output", "both",   "in"};
  std::string key;
  std::string value;
  switch (below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      key = "channel";
      value = pick(channels);
      break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      key = "event";
      value = event_text();
      break;
    case 13:
    case 14:
    case 15:
      key = "suspension";
      value = pick(flags);
      break;
    case 16:
    case 17:
      key = "iokind";
      value = pick(kinds);
      break;
    case 18:
      key = junk(12, true);
      value = junk(12, true);
      break;
    default:
      if (chance(500)) return chance(500) ? "channel" : "event=";  // no "=", or no value
      // The fields of C_COVERAGE and C_GUIDE.
      static const std::vector<std::string> shares = {"0/1", "1/2",  "3/4",          "2/2", "1/0",
                                                      "x",   "1/2/", "4294967295/1", "7/8"};
      key = chance(300) ? "detail" : "share";
      value = key == "detail" ? pick(flags) : pick(shares);
      break;
  }
  std::erase(key, '\t');
  std::erase(key, '\0');
  if (chance(30)) key[0] = static_cast<char>(key[0] ^ 0x20);  // a key in the wrong case
  return key + (chance(30) ? "==" : "=") + value;
}

// Bytes that stand between fields: non-ASCII, control and NUL bytes.
std::string Lines::noise() {
  static const std::vector<std::string> bytes = {
      std::string(1, '\0'), "\x80", "\xff", "\xc3\xa9", "\x01", "\x1b", "\x7f", "\r"};
  return pick(bytes);
}

std::string Lines::next() {
  if (chance(40)) {
    static const std::vector<std::string> blanks = {"", " ", "\t\t", " \r", "\v\f", "\r"};
    return pick(blanks);
  }
  std::string line;
  if (chance(50)) line += chance(500) ? " " : "\t ";
  line += command_word();

  if (chance(15)) {  // a long line
    switch (below(4)) {
      case 0:
        return line + "\t" + std::string(1000 + below(5000), '\t') + "channel=out";
      case 1:
        return line + std::string(1000 + below(5000), 'X');
      case 2:
        return line + "\t" + junk(5000, true);
      default:
        return line + "\tchannel=" + std::string(3000, 'o');
    }
  }

  // The character that ends the command word, then the fields.
  static const std::vector<std::string> separators = {"\t", "\t", "\t",   "\t",
                                                      " ",  "\r", "\xe9", "\t\t "};
  std::size_t fields = chance(50) ? below(25) : below(4);
  if (fields > 0 || chance(100)) line += pick(separators);
  for (std::size_t i = 0; i < fields; ++i) {
    if (i > 0) line += chance(50) ? (chance(500) ? "\t\t" : " ") : "\t";
    if (chance(20)) line += noise() + "\t";
    line += field();
  }
  if (chance(30)) line += "\t";
  if (chance(20)) line += "\t" + noise();
  if (chance(30)) line += "\r";
  return line;
}

// ---- Running primer ----

struct Sample {
  double seconds;
  long line;  // how far primer has read, in lines
  long rss_kib;
  long hwm_kib;
};

long status_value(const std::string& status, const char* key) {
  std::size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  return std::atol(status.c_str() + at + std::strlen(key));
}

std::string read_proc(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The input: the random lines, then C_QUIT and lines that must go unanswered.
// line_ends gets the offset after each random line, to map read positions to
// lines.
std::string make_input(const Settings& settings, std::vector<std::size_t>& line_ends) {
  Lines lines(settings.seed);
  std::string input;
  for (long i = 0; i < settings.lines; ++i) {
    input += lines.next();
    input += '\n';
    line_ends.push_back(input.size());
  }
  input += "C_QUIT\nC_STATE\nC_EOT\n";
  std::printf("soak: %ld random lines (%zu bytes), %zu event texts in the pool, seed %lu%s%s\n",
              settings.lines, input.size(), lines.pool_size(), settings.seed,
              settings.strategy.empty() ? "" : ", strategy ", settings.strategy.c_str());
  std::fflush(stdout);
  return input;
}

// primer on the drinks machine, reading the input file and writing the others.
void start_primer(const Settings& settings, const std::string& input_path,
                  const std::string& output_path, const std::string& errors_path,
                  std::optional<process::Child>& primer) {
  const int in = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) usage("cannot open the files in the work directory");
  std::vector<std::string> args = {
      "primer", "-i", "SHIL", "-o", "LIQ,CHOC", "-s", std::to_string(settings.seed)};
  if (!settings.strategy.empty()) {
    args.push_back("-S");
    args.push_back(settings.strategy);
  }
  process::SpawnOptions options;
  options.program = settings.primer;
  options.in = process::Redirect::to_fd(in);
  options.out = process::Redirect::to_fd(out);
  options.err = process::Redirect::to_fd(err);
  try {
    primer.emplace(args, options);
  } catch (const process::SpawnError& error) {
    usage(error.what());
  }
  close(in);
  close(out);
  close(err);
}

// Samples primer's memory and read position until it ends; its wait status.
int sample_until_exit(process::Child& primer, const Settings& settings,
                      const std::vector<std::size_t>& line_ends,
                      std::chrono::steady_clock::time_point started, std::vector<Sample>& samples) {
  const std::string proc = "/proc/" + std::to_string(primer.pid());
  std::error_code no_path;
  const std::filesystem::path program = std::filesystem::canonical(settings.primer, no_path);
  for (;;) {
    if (const std::optional<int> ended = primer.wait(0)) return *ended;
    // Until the exec the child is a copy of this program, whose size says nothing.
    std::error_code not_yet;
    if (std::filesystem::read_symlink(proc + "/exe", not_yet) != program) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::string status = read_proc(proc + "/status");
    std::string fdinfo = read_proc(proc + "/fdinfo/0");
    long position = status_value(fdinfo, "pos:");
    long rss = status_value(status, "VmRSS:");
    long hwm = status_value(status, "VmHWM:");
    if (position >= 0 && rss > 0) {
      auto line =
          std::upper_bound(line_ends.begin(), line_ends.end(), static_cast<std::size_t>(position)) -
          line_ends.begin();
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      samples.push_back(Sample{seconds, static_cast<long>(line), rss, hwm});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// primer ended well and answered every command up to its C_QUIT, in step.
bool session_ok(int wait_status, const std::string& input, const std::string& output,
                double seconds) {
  bool ok = true;
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    std::printf("soak: FAIL primer ended with %s %d\n",
                WIFEXITED(wait_status) ? "exit status" : "signal",
                WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status));
    ok = false;
  }
  fuzz::SessionCheck check = fuzz::check_session(input, output);
  std::printf(
      "soak: primer ran %.1f s; %zu command lines, %zu answers (%zu A_ERROR), %zu "
      "A_WARNING lines, %zu bytes of output\n",
      seconds, check.commands, check.answers, check.errors, check.warnings, output.size());
  if (!check.ok) {
    std::printf("soak: FAIL answers out of step: %s\n", check.problem.c_str());
    ok = false;
  } else if (!check.quit_command || check.answers + 1 != check.commands) {
    std::printf("soak: FAIL the session did not end at its C_QUIT\n");
    ok = false;
  }
  return ok;
}

// Memory: from the sample at a tenth of the input (the pool's texts have been
// seen by then) to the last random line, the resident size must stay level.
bool memory_level(const std::vector<Sample>& samples, const Settings& settings) {
  if (samples.empty()) {
    std::printf("soak: no memory samples (primer ended too soon to be measured)\n");
    return true;
  }
  long peak = 0;
  for (const Sample& s : samples) peak = std::max(peak, s.hwm_kib);
  std::printf("soak: %zu memory samples; peak VmHWM %ld KiB\n", samples.size(), peak);
  std::printf("soak:   %8s %10s %10s %10s\n", "seconds", "line", "VmRSS", "VmHWM");
  long next_report = 0;
  for (const Sample& s : samples) {
    if (s.line >= next_report || &s == &samples.back()) {
      std::printf("soak:   %8.1f %10ld %7ld KiB %6ld KiB\n", s.seconds, s.line, s.rss_kib,
                  s.hwm_kib);
      next_report = s.line + settings.lines / 10;
    }
  }
  // Samples taken once all random lines are read show the way out (C_QUIT,
  // releasing the tables, a leak checker's scan), not the run.
  std::vector<Sample> running;
  for (const Sample& s : samples)
    if (s.line >= settings.lines / 10 && s.line < settings.lines) running.push_back(s);
  if (running.size() < 2) {
    std::printf("soak: too few samples between a tenth of the input and its end to judge growth\n");
    return true;
  }
  long highest = 0;
  for (const Sample& s : running) highest = std::max(highest, s.rss_kib);
  long growth = highest - running.front().rss_kib;
  std::printf("soak: VmRSS growth from line %ld to line %ld: %ld KiB (limit %ld KiB)\n",
              running.front().line, running.back().line, growth, settings.max_growth_kib);
  if (growth <= settings.max_growth_kib) return true;
  std::printf("soak: FAIL memory keeps growing\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = read_settings(argc, argv);
  const std::string input_path = settings.work + "/soak-input.txt";
  const std::string output_path = settings.work + "/soak-output.txt";
  const std::string errors_path = settings.work + "/soak-stderr.txt";

  std::vector<std::size_t> line_ends;
  const std::string input = make_input(settings, line_ends);
  if (!write_file(input_path, input)) usage("cannot write the input file");

  const auto started = std::chrono::steady_clock::now();
  std::optional<process::Child> primer;
  start_primer(settings, input_path, output_path, errors_path, primer);
  std::vector<Sample> samples;
  const int wait_status = sample_until_exit(*primer, settings, line_ends, started, samples);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  bool ok = session_ok(wait_status, input, read_file(output_path), seconds);
  ok = memory_level(samples, settings) && ok;
  std::printf("soak: %s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
