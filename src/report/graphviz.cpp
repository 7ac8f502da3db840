/*
 * Runs a layout program as a child process and turns what it prints into an SVG element that a
 * page can embed. draw_with_dot hands the graph over and collects the output through temporary
 * files that serve as the child's standard streams, waits with a time limit, and reads the results
 * after the child has ended. svg_element then cuts the drawing out of that output and replaces its
 * fixed size by a style. The outcome travels in the returned Drawing, whose status stays Failed
 * unless a later step changes it.
 */
#include "report/graphviz.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "process/process.h"

namespace report {
namespace {

// dot lays out a graph of the size the report draws in well under a second;
// this only guards against a program that never ends.
constexpr int kWaitLimitMs = 60 * 1000;

// unique_ptr calls this only for a non-null pointer, so a tmpfile() that failed never reaches
// fclose. Closing a temporary file also deletes it.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Rewinds first: the child wrote through the same open file, which leaves the position behind its
// last byte.
std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  return text;
}

// The <svg> element of dot's output: from "<svg" on, and sized by the page (its
// natural size as the largest it is drawn) rather than fixed in points.
std::string svg_element(const std::string& output) {
  const std::size_t start = output.find("<svg");
  if (start == std::string::npos) return "";
  std::string svg = output.substr(start);
  const std::size_t tag_end = svg.find('>');
  std::string tag = svg.substr(0, tag_end);
  std::string width;
  // Takes both fixed sizes out of the tag and keeps the width. From width="300pt" height="200pt"
  // the style becomes max-width: 300pt; min-width: calc(300pt * 0.85).
  for (const char* attribute : {"width=\"", "height=\""}) {
    const std::size_t at = tag.find(attribute);
    if (at == std::string::npos) continue;
    const std::size_t value_start = at + std::strlen(attribute);
    const std::size_t value_end = tag.find('"', value_start);
    if (value_end == std::string::npos) continue;
    if (attribute[0] == 'w') width = tag.substr(value_start, value_end - value_start);
    tag.erase(at, value_end + 1 - at);
  }
  tag += " class=\"model-drawing\"";
  if (!width.empty()) {
    char least[64];
    std::snprintf(least, sizeof least, "; min-width: calc(%s * %g)", width.c_str(),
                  kLeastDrawingScale);
    // A width of up to 31 characters fits the buffer with the 26 around it; a longer one gets no
    // least width.
    tag += " style=\"max-width: " + width + (width.size() < 32 ? least : "") + "\"";
  }
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == ' ')) svg.pop_back();
  // tag ends just before the ">", which the rest of the drawing brings along.
  return tag + svg.substr(tag_end) + "\n";
}

}  // namespace

Drawing draw_with_dot(const std::string& program, std::string_view graph) {
  Drawing drawing;
  // Files rather than pipes: the child can write any amount while this process only waits, and
  // neither blocks on a full pipe.
  File input(std::tmpfile()), output(std::tmpfile()), errors(std::tmpfile());
  if (!input || !output || !errors) {
    drawing.error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return drawing;
  }
  // The child reads the descriptor, not this stream's buffer, so the graph has to be flushed
  // before the start.
  if (std::fwrite(graph.data(), 1, graph.size(), input.get()) != graph.size() ||
      std::fflush(input.get()) != 0) {
    drawing.error = std::string("cannot write a temporary file: ") + std::strerror(errno);
    return drawing;
  }
  std::rewind(input.get());

  if (process::find_program(program).empty()) {
    drawing.status = Drawing::Status::NotInstalled;
    return drawing;
  }
  process::SpawnOptions options;
  options.in = process::Redirect::to_fd(fileno(input.get()));
  options.out = process::Redirect::to_fd(fileno(output.get()));
  options.err = process::Redirect::to_fd(fileno(errors.get()));
  std::optional<process::Child> child;
  try {
    child.emplace(std::vector<std::string>{program, "-Tsvg"}, options);
  } catch (const process::SpawnError& error) {
    // The program can vanish between the search above and the start; that too counts as not
    // installed.
    if (error.reason() == std::strerror(ENOENT)) {
      drawing.status = Drawing::Status::NotInstalled;
    } else {
      drawing.error = "cannot start " + program + ": " + error.reason();
    }
    return drawing;
  }

  const bool ended = child->wait(kWaitLimitMs).has_value();
  // Called whether or not the program ended, as the wait status used below comes from here.
  const int status = child->stop(0);
  if (!ended) {
    drawing.error =
        program + " did not finish within " + std::to_string(kWaitLimitMs / 1000) + " s";
    return drawing;
  }
  // A program that exits with an error gives no drawing, even if it wrote part of one.
  drawing.svg =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 ? svg_element(read_all(output.get())) : "";
  if (drawing.svg.empty()) {
    std::string message = read_all(errors.get());
    message = message.substr(0, message.find('\n'));
    drawing.error = program + " " + process::describe_wait_status(status) +
                    (message.empty() ? "" : ": " + message);
    return drawing;
  }
  drawing.status = Drawing::Status::Drawn;
  // Reads back the width that svg_element put into the style; 11 is the length of "max-width: ".
  // "300pt" gives 300, and any other unit leaves width_points at 0.
  if (const std::size_t at = drawing.svg.find("max-width: "); at != std::string::npos) {
    char* end = nullptr;
    const double width = std::strtod(drawing.svg.c_str() + at + 11, &end);
    if (end != nullptr && std::strncmp(end, "pt", 2) == 0) drawing.width_points = width;
  }
  return drawing;
}

}  // namespace report
