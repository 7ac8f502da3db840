// The HTML page: a verdict banner, the figures at a glance, the commands to
// repeat and replay, the failing run as a sequence chart, coverage over steps,
// the model, the runs and the settings. Self-contained: the style sheet and the
// pictures are in the page, and its content security policy forbids loading
// anything from anywhere, so the page works offline and as a CI artifact.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/format.h"
#include "report/coverage_plot.h"
#include "report/markup.h"
#include "report/model_view.h"
#include "report/page_style.h"
#include "report/report.h"
#include "report/runs_view.h"
#include "report/sequence_chart.h"
#include "report/words.h"

namespace report {
namespace {

// Bounds that keep the page's size independent of the test's length.
constexpr std::size_t kListedAllowed = 200;
// Bounds the message in the banner, counted before escaping, so the markup can be somewhat longer.
constexpr std::size_t kMessageCharacters = 2000;
// Bounds each entry of the list of allowed outputs. With kListedAllowed entries the list holds
// about 200 * 200 = 40,000 characters of text before escaping.
constexpr std::size_t kAllowedCharacters = 200;

// Leaves <body> and <main> open; the footer in write_html closes them. The policy has to permit
// inline styles, because the style sheet stands in the page, and data: images, because of the
// icon. The empty icon keeps a browser from asking the server for a favicon.
std::string head(const TestReport& report) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; img-src data:\">\n"
         "<link rel=\"icon\" href=\"data:,\">\n"
         "<title>" +
         std::string(verdict_word(report.verdict)) + " · " + escape(report.name) +
         "</title>\n<style>" + std::string(page_style()) + "</style>\n</head>\n<body>\n<main>\n";
}

// The message is shortened before it is escaped: the other way round, the cut could fall inside an
// entity such as &amp; and leave broken markup.
std::string banner(const TestReport& report) {
  return "<header class=\"banner " + std::string(verdict_class(report.verdict)) +
         "\">\n<div class=\"badge\">" + std::string(verdict_word(report.verdict)) +
         "</div>\n<div class=\"banner-text\">\n<h1>" + escape(report.name) +
         "</h1>\n<p class=\"message\">" + escape(shorten(report.message, kMessageCharacters)) +
         "</p>\n</div>\n<div class=\"seed\"><span>seed</span> " + std::to_string(report.seed) +
         "</div>\n</header>\n";
}

// The arguments go in as they stand, without escaping, which is what lets extra carry markup such
// as the meter of coverage_card.
std::string card(const std::string& label, const std::string& value, const std::string& sub,
                 const std::string& extra = "") {
  return "<div class=\"card\"><div class=\"label\">" + label + "</div><div class=\"value\">" +
         value + "</div><div class=\"sub\">" + sub + "</div>" + extra + "</div>\n";
}

// Chooses among three forms. Without a total it shows the bare count, with a total of zero a dash,
// as there is nothing to divide by, and otherwise the share with a meter. 45 of 60 gives a meter
// 75.0% wide.
std::string coverage_card(const std::string& label, const std::string& measure,
                          std::int64_t covered, std::optional<std::int64_t> total) {
  if (!total) return card(label, thousands(covered), "covered; total unknown");
  // A model without any: no share to give.
  if (*total <= 0) return card(label, "–", thousands(covered) + " of " + thousands(*total));
  // Clamped so that a count above the total cannot draw the meter wider than its card.
  const double share =
      std::clamp(static_cast<double>(covered) / static_cast<double>(*total), 0.0, 1.0);
  // The longest text is "100.0%", well within the buffer.
  char width[16];
  std::snprintf(width, sizeof width, "%.1f%%", share * 100);
  const std::string meter =
      "<div class=\"meter " + measure + "\"><span style=\"width: " + width + "\"></span></div>";
  return card(label, percent(covered, *total), thousands(covered) + " of " + thousands(*total),
              meter);
}

// The first four cards are there for every test; the coverage cards need at least one sample.
std::string cards(const TestReport& report) {
  const std::int64_t runs = static_cast<std::int64_t>(report.runs.size());
  const std::string& noun = report.run_noun;
  std::string html = "<section class=\"cards\">\n";
  // Runs one after another have a rate; shards ran side by side.
  html += card(capitalized(noun) + "s", thousands(runs),
               noun == "run" ? rate(static_cast<double>(runs), report.seconds) + " runs/s"
                             : "run side by side");
  // Adding half the divisor rounds the average to the nearest whole number: 7 steps in 2 runs give
  // (7 + 1) / 2 = 4. With no runs the line stays empty, which also avoids a division by zero.
  html += card("Steps", thousands(report.total_steps),
               runs > 0 ? thousands((report.total_steps + runs / 2) / runs) + " per " + noun : "");
  html += card("Time", duration(report.seconds), "the whole test");
  html += card("Speed", rate(static_cast<double>(report.total_steps), report.seconds),
               "steps per second");
  // The last sample stands for the coverage of the whole test, so the samples must be in the order
  // of the steps.
  if (!report.coverage.samples.empty()) {
    const CoverageSample& last = report.coverage.samples.back();
    html += coverage_card(report.coverage.machine_steps ? "Machine steps" : "Transitions",
                          "transitions", last.transitions, report.coverage.total_transitions);
    html += coverage_card("States", "states", last.states, report.coverage.total_states);
  }
  return html + "</section>\n";
}

// Wraps a section in the frame the panels share. title and body are taken as finished markup, so
// the sections escape their texts before they call this. The id also tells the sections apart: the
// tests look for id="failure" to see whether there was a failure.
std::string panel(const std::string& id, const std::string& title, const std::string& body) {
  return "<section class=\"panel\" id=\"" + id + "\">\n<h2>" + title + "</h2>\n" + body +
         "</section>\n";
}

// Either command may be missing, and without both there is no panel at all rather than an empty
// one. The commands are escaped but not shortened, since a command that was cut could not be run.
std::string reproduce(const TestReport& report) {
  std::string body;
  if (!report.repeat_command.empty()) {
    body +=
        "<p class=\"label-line\">Repeat the test from its seed</p>\n<pre class=\"command\"><code>" +
        escape(report.repeat_command) + "</code></pre>\n";
  }
  if (!report.replay_command.empty()) {
    body += "<p class=\"label-line\">Replay it from its log</p>\n<pre class=\"command\"><code>" +
            escape(report.replay_command) + "</code></pre>\n";
  }
  return body.empty() ? "" : panel("reproduce", "Repeat and replay", body);
}

// Needs report.failure to be set: it is dereferenced without a check, and write_html calls this
// only when it is there.
std::string failure_section(const TestReport& report) {
  const FailingTrace& trace = *report.failure;
  const std::int64_t length = static_cast<std::int64_t>(trace.steps.size());
  // Builds a sentence such as "Run 37 of 37, 7 steps (shrunk from 16 steps)." The part in brackets
  // appears only when the original length is known and differs from the present one.
  std::string body = "<p>" + capitalized(report.run_noun) + " " + thousands(trace.run) + " of " +
                     thousands(static_cast<std::int64_t>(report.runs.size())) + ", " +
                     thousands(length) + (length == 1 ? " step" : " steps");
  if (trace.original_length && *trace.original_length != length)
    body += " (shrunk from " + thousands(*trace.original_length) + " steps)";
  body += ".";
  // The length given above is that of the whole trace, so the reader has to be told when the chart
  // holds fewer steps.
  if (trace.steps.size() > kChartSteps) {
    body += " The chart shows its last " + thousands(static_cast<std::int64_t>(kChartSteps)) +
            " steps; the log holds them all.";
  }
  body += "</p>\n";
  body +=
      "<div class=\"legend\"><span class=\"item\"><span class=\"key input\"></span>input "
      "given</span>"
      "<span class=\"item\"><span class=\"key output\"></span>output observed</span>"
      "<span class=\"item\"><span class=\"key quiescence\"></span>quiescence observed</span>"
      "<span class=\"item\"><span class=\"key rejected\"></span>not allowed</span></div>\n";
  body += "<div class=\"scroll\">\n" + sequence_chart(trace) + "</div>\n";
  // The full list is added only when there are more allowed outputs than kChartAllowed.
  if (trace.allowed.size() > kChartAllowed) {
    body += "<h3>All " + thousands(static_cast<std::int64_t>(trace.allowed.size())) +
            " outputs allowed there</h3>\n<ul class=\"allowed-list\">\n";
    // Two bounds apply, on the entries and on the length of each. 10,000 allowed outputs give 200
    // entries and the line "and 9,800 more."
    const std::size_t listed = std::min(trace.allowed.size(), kListedAllowed);
    for (std::size_t i = 0; i < listed; ++i)
      body += "<li><code>" + escape(shorten(allowed_text(trace.allowed[i]), kAllowedCharacters)) +
              "</code></li>\n";
    body += "</ul>\n";
    if (listed < trace.allowed.size()) {
      body += "<p class=\"note\">and " +
              thousands(static_cast<std::int64_t>(trace.allowed.size() - listed)) + " more.</p>\n";
    }
  }
  return panel("failure", "The failing run", body);
}

// Without samples the panel is still made, with a note in place of the plot, so a reader can tell
// missing coverage from a missing section.
std::string coverage_section(const Coverage& coverage) {
  if (coverage.samples.empty())
    return panel("coverage", "Coverage over steps",
                 "<p class=\"note\">No coverage was recorded for this test.</p>\n");
  const CoverageSample& last = coverage.samples.back();
  // Both totals must be known and above zero for percent; if only one is missing, the caption
  // speaks of counts for both measures. The figures in the legend are still worked out one by one,
  // each with its own total.
  const bool in_percent = coverage.total_states && coverage.total_transitions &&
                          *coverage.total_states > 0 && *coverage.total_transitions > 0;
  std::string body =
      "<div class=\"legend\"><span class=\"item\"><span class=\"key "
      "transitions\"></span>" +
      std::string(coverage.machine_steps ? "steps of the machine " : "transitions ") +
      "<span class=\"value\">" + coverage_text(last.transitions, coverage.total_transitions) +
      "</span></span><span class=\"item\"><span class=\"key states\"></span>states <span "
      "class=\"value\">" +
      coverage_text(last.states, coverage.total_states) + "</span></span>";
  body += std::string("<span class=\"item\">") +
          (in_percent ? "in percent of the model's totals"
                      : "counted (the model's totals are not known)") +
          "</span></div>\n";
  if (!coverage.note.empty()) body += "<p class=\"note\">" + escape(coverage.note) + "</p>\n";
  body += coverage_plot(coverage);
  return panel("coverage", "Coverage over steps", body);
}

// The seed is a row of its own and comes first, so the table has a row even when the test recorded
// no settings. The start time is left out when it is empty. The table is closed in the return
// statement, after the last row.
std::string settings_section(const TestReport& report) {
  std::string body = "<table class=\"data settings\">\n<tbody>\n<tr><td>seed</td><td><code>" +
                     std::to_string(report.seed) + "</code></td></tr>\n";
  for (const Setting& setting : report.settings) {
    body += "<tr><td>" + escape(setting.name) + "</td><td><code>" + escape(setting.value) +
            "</code></td></tr>\n";
  }
  if (!report.timestamp.empty())
    body += "<tr><td>started</td><td>" + escape(report.timestamp) + "</td></tr>\n";
  return panel("settings", "Settings", body + "</tbody>\n</table>\n");
}

}  // namespace

// Builds the whole page in memory and writes it in one go, which is affordable because the
// sections bound what they list. The order of the calls is the order on the page, and head must
// come first and the footer last, as one opens the elements that the other closes. The options
// matter to the model section alone.
void write_html(std::ostream& out, const TestReport& report, const HtmlOptions& options) {
  std::string page = head(report);
  page += banner(report);
  page += cards(report);
  page += reproduce(report);
  // A report without a failing trace gets no failure panel, whatever its verdict says.
  if (report.failure) page += failure_section(report);
  page += coverage_section(report.coverage);
  page += panel("model", "Model", model_section(report.model, options));
  page +=
      panel("runs", capitalized(report.run_noun) + "s", runs_section(report.runs, report.run_noun));
  page += settings_section(report);
  page +=
      "<footer>" + escape(report.name) + " · made by tester</footer>\n</main>\n</body>\n</html>\n";
  out << page;
}

}  // namespace report
