#include "report/runs_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/format.h"
#include "report/markup.h"
#include "report/words.h"

namespace report {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 48;
constexpr std::size_t kRunMessageCharacters = 200;
// Tables this short are shown open; longer ones are folded away.
constexpr std::size_t kOpenRows = 12;

// An error outweighs a failure, which outweighs a pass.
int weight(Verdict verdict) {
  return verdict == Verdict::Error ? 2 : verdict == Verdict::Fail ? 1 : 0;
}

std::string pill(Verdict verdict) {
  return "<span class=\"pill " + std::string(verdict_class(verdict)) + "\">" +
         std::string(verdict_word(verdict)) + "</span>";
}

// The runs shown in the table: all that did not pass, then the first passing
// ones, at most kRunRows, in the order of the test.
std::vector<const Run*> shown_runs(const std::vector<Run>& runs) {
  std::vector<const Run*> shown;
  for (const Run& run : runs)
    if (run.verdict != Verdict::Pass && shown.size() < kRunRows) shown.push_back(&run);
  for (const Run& run : runs)
    if (run.verdict == Verdict::Pass && shown.size() < kRunRows) shown.push_back(&run);
  std::sort(shown.begin(), shown.end(),
            [](const Run* a, const Run* b) { return a->index < b->index; });
  return shown;
}

std::string runs_table(const std::vector<Run>& runs, const std::string& noun) {
  const std::vector<const Run*> shown = shown_runs(runs);
  std::string html = "<details class=\"runs-table\"" +
                     std::string(shown.size() <= kOpenRows ? " open" : "") + ">\n<summary>";
  if (shown.size() < runs.size()) {
    html += thousands(static_cast<std::int64_t>(shown.size())) + " of " +
            thousands(static_cast<std::int64_t>(runs.size())) + " " + noun +
            "s are listed: every " + noun +
            " that did not pass, then the first ones. The JUnit file lists them all.";
  } else {
    html += "List of the " + noun + "s";
  }
  html += "</summary>\n<table class=\"data runs\">\n<thead><tr><th class=\"num\">" +
          capitalized(noun) +
          "</th>"
          "<th class=\"num\">Steps</th><th>Verdict</th><th class=\"num\">Time</th>"
          "<th>How it ended</th></tr></thead>\n<tbody>\n";
  for (const Run* run : shown) {
    html += "<tr><td class=\"num\">" + thousands(run->index) + "</td><td class=\"num\">" +
            thousands(run->steps) + "</td><td>" + pill(run->verdict) + "</td><td class=\"num\">" +
            duration(run->seconds) + "</td><td class=\"message\">" +
            escape(shorten(run->message, kRunMessageCharacters)) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n</details>\n";
}

}  // namespace

std::string run_bars(const std::vector<Run>& runs, const std::string& noun) {
  if (runs.empty()) return "";
  const std::size_t count = runs.size();
  const std::size_t bars = std::min(count, kRunBars);
  std::int64_t longest = 1;
  for (const Run& run : runs) longest = std::max(longest, run.steps);
  const double bar_width = static_cast<double>(kWidth) / static_cast<double>(bars);
  const double gap = bar_width >= 4 ? 1 : 0;

  std::string svg = "<svg class=\"run-bars\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"Steps per " + noun +
                    "\">\n";
  for (std::size_t bar = 0; bar < bars; ++bar) {
    // Runs [first, last) share this bar: its height is the longest of them,
    // its colour the worst verdict among them.
    const std::size_t first = bar * count / bars;
    const std::size_t last = (bar + 1) * count / bars;
    const Run* tallest = &runs[first];
    Verdict worst = Verdict::Pass;
    for (std::size_t i = first; i < last; ++i) {
      if (runs[i].steps > tallest->steps) tallest = &runs[i];
      if (weight(runs[i].verdict) > weight(worst)) worst = runs[i].verdict;
    }
    const double height =
        std::max(2.0, static_cast<double>(kHeight) * static_cast<double>(tallest->steps) /
                          static_cast<double>(longest));
    char geometry[128];
    std::snprintf(geometry, sizeof geometry, "x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"",
                  static_cast<double>(bar) * bar_width, kHeight - height,
                  std::max(bar_width - gap, 0.5), height);
    std::string title;
    if (last - first == 1) {
      title = noun + " " + thousands(runs[first].index) + ": " + thousands(runs[first].steps) +
              " steps, " + std::string(verdict_word(runs[first].verdict));
    } else {
      title = noun + "s " + thousands(runs[first].index) + "–" + thousands(runs[last - 1].index) +
              ": up to " + thousands(tallest->steps) + " steps" +
              (worst == Verdict::Pass ? ", all passed"
                                      : ", one " + std::string(verdict_word(worst)) + " or more");
    }
    svg += "<rect class=\"" + std::string(verdict_class(worst)) + "\" " + geometry + "><title>" +
           title + "</title></rect>\n";
  }
  return svg + "</svg>\n";
}

std::string runs_section(const std::vector<Run>& runs, const std::string& noun) {
  if (runs.empty()) return "<p class=\"note\">No " + noun + " was recorded.</p>\n";
  std::int64_t passed = 0, failed = 0, errors = 0, steps = 0, longest = 0;
  for (const Run& run : runs) {
    passed += run.verdict == Verdict::Pass;
    failed += run.verdict == Verdict::Fail;
    errors += run.verdict == Verdict::Error;
    steps += run.steps;
    longest = std::max(longest, run.steps);
  }
  const auto count = static_cast<std::int64_t>(runs.size());
  std::string html = "<p>" + thousands(count) + " " + noun + (count == 1 ? "" : "s") + ": " +
                     thousands(passed) + " passed";
  if (failed > 0) html += ", " + thousands(failed) + " failed";
  if (errors > 0) html += ", " + thousands(errors) + " stopped by an error";
  html += ". The longest had " + thousands(longest) + (longest == 1 ? " step" : " steps") +
          ", on average " + thousands((steps + count / 2) / count) + ".</p>\n";
  html += "<div class=\"bars-frame\">\n" + run_bars(runs, noun) +
          "<div class=\"bars-axis\"><span>" + noun + " " + thousands(runs.front().index) +
          "</span><span>" + noun + " " + thousands(runs.back().index) + "</span></div>\n</div>\n";
  return html + runs_table(runs, noun);
}

}  // namespace report
