// Runs a program on a transcript file and compares what it prints.
//
//   transcript_runner [--ignore-state-blocks] [--arg WORD]... <program> <file.t>
//
// The transcript gives the program's arguments, its standard input, the
// standard output (and optionally standard error) it must print and its exit
// status; tests/transcripts/README.md describes the format. Each --arg WORD
// goes before the transcript's arguments (primer --model FILE runs the
// transcripts of a compiled model). Exit status 0 when
// everything matches, 1 on a mismatch (with a report on standard output), 2
// when the transcript or the command line is malformed.

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process/process.h"

namespace {

// An error in the transcript itself. main() reports it under the transcript's path, unlike
// failures to run the program.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Escapes ----

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lies outside the range 0 to 15, so callers can test for a bad digit with a comparison against
  // 0.
  return -1;
}

// Decodes the escapes of one line of section text. Sets no_newline when the
// line ends in \c.
std::string decode(const std::string& text, bool* no_newline, int line_number) {
  std::string out;
  // Always throws, so the code after a failed check can rely on what was checked.
  auto fail = [&](const std::string& why) {
    throw Malformed("line " + std::to_string(line_number) + ": " + why);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // Moves on to the character that names the escape; at the end of the text there is none to
    // look at.
    if (++i == text.size()) fail("backslash at the end of the line (write \\\\ for one)");
    switch (text[i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 's':
        out += ' ';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        // A digit missing at the end of the text counts as a bad one, so \x4 at the end of a line
        // is refused instead of being read out of bounds.
        int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0) fail("\\x needs two hexadecimal digits");
        // For \x41 this is 4 * 16 + 1 = 65, the letter A.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      case 'c':
        // Callers pass null where a missing newline has no meaning: for arguments, for argv0 and
        // for the text inside a repeat.
        if (no_newline == nullptr || i + 1 != text.size())
          fail("\\c may only end a line of stdin, stdout or stderr");
        *no_newline = true;
        break;
      case '{': {
        // \{COUNT*TEXT}: TEXT (with its own escapes) COUNT times.
        size_t star = text.find('*', i + 1);
        if (star == std::string::npos) fail("\\{ needs a count and '*'");
        std::string count_text = text.substr(i + 1, star - i - 1);
        // Only digits pass, so there is no sign. At most nine of them keep the value, up to
        // 999999999, within a 32-bit long for stol below.
        if (count_text.empty() || count_text.find_first_not_of("0123456789") != std::string::npos ||
            count_text.size() > 9)
          fail("bad repeat count '" + count_text + "'");
        // The search steps over a backslash together with the character after it. In \{2*a\\} the
        // two backslashes are passed as one pair and the brace then closes the repeat. A backslash
        // as the last character can carry the position past the end, hence the >= below.
        size_t close = star + 1;
        while (close < text.size() && text[close] != '}') close += text[close] == '\\' ? 2 : 1;
        if (close >= text.size()) fail("\\{ without its closing '}'");
        std::string unit = decode(text.substr(star + 1, close - star - 1), nullptr, line_number);
        // \{3*ab} gives ababab, and a count of 0 gives nothing.
        for (long n = std::stol(count_text); n > 0; --n) out += unit;
        // Leaves i on the closing brace, which the loop's own increment then passes.
        i = close;
        break;
      }
      default:
        fail(std::string("unknown escape \\") + text[i]);
    }
  }
  return out;
}

// Shows bytes readably, with the escapes of the transcript format.
std::string visible(const std::string& text, size_t limit = 160) {
  std::string out;
  // The limit counts bytes of the text, not characters shown; one byte can take four characters as
  // \x1b does.
  size_t shown = std::min(text.size(), limit);
  for (size_t i = 0; i < shown; ++i) {
    // Where char is signed, a byte such as 0xe9 would be negative and print with leading ffffff
    // instead of as \xe9.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' && i + 1 == text.size()) {
      out += "\\s";  // a trailing blank would be invisible
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

// ---- Transcript files ----

struct Transcript {
  // The name the program is given as its own. It is separate from the path of the file that is
  // executed.
  std::string argv0 = "primer";
  std::vector<std::string> args;
  std::string input;
  std::string output;
  // Unset means that standard error is not compared. A section without lines sets it to the empty
  // string, which demands that nothing is written there.
  std::optional<std::string> errors;
  int exit_status = 0;
};

// The newline ends a line rather than separating two, so "a\nb" and "a\nb\n" both give two lines,
// an empty text gives none, and blank lines in between are kept.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Reads the file in one pass. A header line chooses the section, and the lines below it are
// handled by that section's rules until the next header. A section may appear once, in any order,
// and one that is left out keeps the default of Transcript.
Transcript read_transcript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Malformed("cannot read " + path);
  std::stringstream content;
  content << file.rdbuf();
  std::vector<std::string> lines = split_lines(content.str());

  Transcript t;
  std::string section;
  std::vector<std::string> seen;
  bool ended_without_newline = false;
  // Where stream text is collected: one of the strings inside t, or null in sections that hold no
  // stream text.
  std::string* text = nullptr;
  bool exit_given = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    int number = static_cast<int>(n + 1);
    // Headers are recognised before escapes are decoded. A stream line that has to begin with "===
    // " can therefore be written as \x3d== and so on.
    if (line.rfind("=== ", 0) == 0) {
      section = line.substr(4);
      if (std::find(seen.begin(), seen.end(), section) != seen.end())
        throw Malformed("line " + std::to_string(number) + ": section '" + section +
                        "' given twice");
      seen.push_back(section);
      ended_without_newline = false;
      if (section == "stdin") {
        text = &t.input;
      } else if (section == "stdout") {
        text = &t.output;
      } else if (section == "stderr") {
        // Creates the string at the header, so that even a section without lines counts as given.
        t.errors.emplace();
        text = &*t.errors;
      } else if (section == "args" || section == "argv0" || section == "exit") {
        text = nullptr;
      } else {
        throw Malformed("line " + std::to_string(number) + ": unknown section '" + section +
                        "' (args, argv0, stdin, stdout, stderr, exit)");
      }
      continue;
    }
    // Still before the first header, where only blank lines and comments may stand. Inside a
    // section a line beginning with # is ordinary text.
    if (section.empty()) {
      if (line.empty() || line[0] == '#') continue;
      throw Malformed("line " + std::to_string(number) +
                      ": text before the first section (comments begin with #)");
    }
    if (section == "args") {
      // One line is one argument: blanks do not split it, and an empty line gives an empty
      // argument.
      t.args.push_back(decode(line, nullptr, number));
    } else if (section == "argv0") {
      t.argv0 = decode(line, nullptr, number);
    } else if (section == "exit") {
      if (exit_given || line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
        throw Malformed("line " + std::to_string(number) + ": the exit section holds one number");
      t.exit_status = std::stoi(line);
      exit_given = true;
    } else {
      // A line ending in \c must be the last of its section; even an empty line after it is
      // refused. The next header clears the mark.
      if (ended_without_newline)
        throw Malformed("line " + std::to_string(number) + ": text after a line ending in \\c");
      bool no_newline = false;
      *text += decode(line, &no_newline, number);
      // split_lines() took the newline off, so it is put back unless the line asked for none.
      if (!no_newline) *text += '\n';
      ended_without_newline = no_newline;
    }
  }
  return t;
}

// ---- Running the program ----

struct Result {
  std::string output;
  std::string errors;
  int status = 0;   // exit status, or 128 + signal
  std::string how;  // "exit status N" or "killed by signal N"
};

// Temporary files take the place of pipes. They hold any amount of data, so the runner can wait
// for the program to end and read afterwards; a full pipe would block the program instead.
FILE* temporary_with(const std::string& content) {
  FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size())
    throw std::runtime_error("cannot write the program's input");
  // The program reads through the descriptor, not through this stream's buffer, so the bytes have
  // to be in the file, with its position back at the start.
  std::fflush(file);
  std::rewind(file);
  return file;
}

std::string contents(FILE* file) {
  std::string out;
  // The program's writes moved the file position that both processes share, so reading without
  // this would start at the end and find nothing.
  std::rewind(file);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  return out;
}

Result run(const std::string& program, const Transcript& t) {
  FILE* in = temporary_with(t.input);
  FILE* out = temporary_with("");
  FILE* err = temporary_with("");

  // The first word is the name the program sees; options.program below decides what is executed.
  std::vector<std::string> words{t.argv0};
  words.insert(words.end(), t.args.begin(), t.args.end());
  process::SpawnOptions options;
  options.program = program;
  options.in = process::Redirect::to_fd(fileno(in));
  options.out = process::Redirect::to_fd(fileno(out));
  options.err = process::Redirect::to_fd(fileno(err));
  std::fflush(stdout);
  // Runs to its end, however long that takes (CTest has the time limit).
  const int wait_status = process::Child(words, options).stop(-1);

  Result r;
  r.output = contents(out);
  r.errors = contents(err);
  if (WIFEXITED(wait_status)) {
    r.status = WEXITSTATUS(wait_status);
    r.how = "exit status " + std::to_string(r.status);
  } else {
    // Follows the shell's convention, so a transcript can expect a crash: signal 11 gives 139. The
    // text in how still tells it from an ordinary exit with 139.
    r.status = 128 + WTERMSIG(wait_status);
    r.how = "killed by signal " + std::to_string(WTERMSIG(wait_status));
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

// ---- Comparison ----

// Drops the lines strictly between A_STATE_START and A_STATE_END.
std::string without_state_blocks(const std::string& text) {
  std::string out;
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Keeps the newline with its line, so a missing newline at the end of the text survives the
    // filtering and still shows as a difference.
    size_t next = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, next - start);
    std::string bare = line.substr(0, line.find('\n'));
    // The end marker is tested before the line is copied and the start marker after it, so both
    // markers stay in the result. A block that is never closed drops everything to the end of the
    // text.
    if (bare == "A_STATE_END") inside = false;
    if (!inside) out += line;
    if (bare == "A_STATE_START") inside = true;
    start = next;
  }
  return out;
}

// Lines of a stream, each marked when it lacks its final newline.
std::vector<std::string> diff_lines(const std::string& text) {
  std::vector<std::string> lines = split_lines(text);
  for (std::string& line : lines) line = visible(line);
  // Text that is not empty has at least one line, so back() is valid. The mark makes two streams
  // that differ only in the final newline look different.
  if (!text.empty() && text.back() != '\n') lines.back() += "\\c";
  return lines;
}

// Prints a line diff ("-" expected only, "+" actual only) from a longest
// common subsequence; for very long streams only the first difference.
void report_difference(const char* stream, const std::string& expected, const std::string& actual) {
  std::printf("%s differs (- expected, + actual):\n", stream);
  std::vector<std::string> a = diff_lines(expected);
  std::vector<std::string> b = diff_lines(actual);
  size_t n = a.size(), m = b.size();
  // The table below needs about n * m cells. Two streams of 2000 lines each give exactly 4,000,000
  // and still get the full diff.
  if (n * m > 4'000'000) {
    // Stops at the first unequal line or at the end of the shorter list. In the second case only
    // the longer one has a line to print.
    size_t i = 0;
    while (i < n && i < m && a[i] == b[i]) ++i;
    std::printf("  first difference at line %zu\n", i + 1);
    if (i < n) std::printf("- %s\n", a[i].c_str());
    if (i < m) std::printf("+ %s\n", b[i].c_str());
    return;
  }
  // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on. The
  // additional row and column stay 0 and stand for an exhausted list. Filling runs backwards
  // because each cell needs its neighbours at i + 1 and j + 1.
  std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0;
  // Walks from the start, taking the side that keeps the longer common rest. For expected x, y and
  // actual y, lcs[1][0] is 1 and lcs[0][1] is 0, so "- x" is printed first and y is then common.
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      std::printf("  %s\n", a[i].c_str());
      ++i, ++j;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      std::printf("- %s\n", a[i++].c_str());
    } else {
      std::printf("+ %s\n", b[j++].c_str());
    }
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: transcript_runner [--ignore-state-blocks] [--arg WORD]... <program> "
               "<file.t>\n");
  // Returned so that main() can end with this call as its exit status.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool ignore_state_blocks = false;
  std::vector<std::string> positional;
  std::vector<std::string> leading_args;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--ignore-state-blocks") {
      ignore_state_blocks = true;
    } else if (word == "--arg" && i + 1 < argc) {
      leading_args.push_back(argv[++i]);
    } else if (word.rfind("--", 0) == 0) {
      return usage();
    } else {
      positional.push_back(word);
    }
  }
  if (positional.size() != 2) return usage();
  const std::string& program = positional[0];
  const std::string& path = positional[1];

  Transcript t;
  try {
    t = read_transcript(path);
    // Inserting the whole range at the front keeps its order: with --arg --model --arg F and the
    // transcript argument x, the program gets --model F x.
    t.args.insert(t.args.begin(), leading_args.begin(), leading_args.end());
  } catch (const Malformed& e) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
    return 2;
  }

  Result r;
  try {
    r = run(program, t);
  } catch (const std::exception& e) {
    // Failing to set up or start the program gives status 2, so it is not taken for a mismatch.
    std::fprintf(stderr, "transcript_runner: %s\n", e.what());
    return 2;
  }

  std::string expected_output = t.output;
  std::string actual_output = r.output;
  // Both sides are filtered, so the transcript may hold state blocks with other contents or none
  // between the markers.
  if (ignore_state_blocks) {
    expected_output = without_state_blocks(expected_output);
    actual_output = without_state_blocks(actual_output);
  }

  // The comparisons do not stop at the first mismatch, so one report covers the output, the errors
  // and the exit status.
  bool ok = true;
  if (expected_output != actual_output) {
    report_difference("stdout", expected_output, actual_output);
    ok = false;
  }
  if (t.errors && *t.errors != r.errors) {
    report_difference("stderr", *t.errors, r.errors);
    ok = false;
  }
  if (r.status != t.exit_status) {
    std::printf("expected exit status %d, got %s\n", t.exit_status, r.how.c_str());
    ok = false;
  }
  if (!ok) {
    // When the transcript says nothing about standard error, what was written there does not fail
    // the test, but it is shown on a failure since it may explain it.
    if (!t.errors && !r.errors.empty()) std::printf("stderr (not compared):\n%s", r.errors.c_str());
    std::printf("FAILED: %s\n", path.c_str());
    return 1;
  }
  return 0;
}
