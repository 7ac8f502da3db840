#include "report/sequence_chart.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "report/markup.h"
#include "report/words.h"

namespace report {
namespace {

// Geometry in SVG units (pixels at 100%).
constexpr int kWidth = 790;
constexpr int kNumberX = 68;     // right end of the step numbers (room for "1,000,000")
constexpr int kTesterX = 150;    // the tester's lifeline
constexpr int kImplX = 650;      // the implementation's lifeline
constexpr int kHeadTop = 8;      // top of the two name boxes
constexpr int kHeadHeight = 30;  // height of the name boxes
constexpr int kHeadWidth = 150;
constexpr int kFirstRow = 80;  // y of the first arrow
constexpr int kRowHeight = 34;
constexpr int kArrowHead = 8;
// Event texts longer than this are cut in the chart (the full text is in the
// tooltip): about the room between the lifelines in the monospace font.
constexpr std::size_t kLabelCharacters = 60;
// Tooltips hold the whole text up to this length, which keeps the page's size
// bounded whatever the implementation writes.
constexpr std::size_t kTooltipCharacters = 1000;
constexpr std::size_t kAllowedLineCharacters = 66;
constexpr std::size_t kAllowedLines = 4;
constexpr int kAllowedLineHeight = 18;

std::string number(int value) {
  return std::to_string(value);
}

std::string text_element(int x, int y, std::string_view css_class, std::string_view anchor,
                         const std::string& content) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" class=\"" + std::string(css_class) +
         "\" text-anchor=\"" + std::string(anchor) + "\">" + content + "</text>\n";
}

// The label over an arrow: the event, cut when too long (with the whole text as
// tooltip), and after it what the arrow is when the direction does not say it all.
std::string arrow_label(const Step& step, int y) {
  const std::string shown = shorten(step.event, kLabelCharacters);
  std::string content;
  if (shown != step.event)
    content += "<title>" + escape(shorten(step.event, kTooltipCharacters)) + "</title>";
  content += "<tspan class=\"event\">" + escape(shown) + "</tspan>";
  std::string aside;
  if (step.kind == StepKind::Quiescence) {
    aside = "quiescence";
    if (step.how != QuiescenceSource::None) aside += ", " + std::string(how_word(step.how));
  }
  if (step.judgement == Judgement::Unchecked)
    aside += aside.empty() ? "not checked" : ", not checked";
  if (!aside.empty()) content += "<tspan class=\"aside\"> · " + escape(aside) + "</tspan>";
  if (failed_at(step.judgement))
    content += "<tspan class=\"verdict-mark\"> — " + std::string(failure_word(step.judgement)) +
               "</tspan>";
  return text_element((kTesterX + kImplX) / 2, y - 8, "label", "middle", content);
}

std::string arrow(const Step& step, int y) {
  const bool to_implementation = step.kind == StepKind::Input;
  const int from = to_implementation ? kTesterX : kImplX;
  const int to = to_implementation ? kImplX : kTesterX;
  const int tip = to_implementation ? to - 1 : to + 1;
  const int base = to_implementation ? tip - kArrowHead : tip + kArrowHead;
  std::string css = std::string("arrow ") + std::string(kind_word(step.kind));
  if (failed_at(step.judgement)) css += " rejected";
  if (step.judgement == Judgement::Unchecked) css += " unchecked";
  std::string svg = "<g class=\"" + css + "\">\n";
  svg += "<line x1=\"" + number(from) + "\" y1=\"" + number(y) + "\" x2=\"" + number(base) +
         "\" y2=\"" + number(y) + "\"/>\n";
  svg += "<polygon points=\"" + number(tip) + "," + number(y) + " " + number(base) + "," +
         number(y - 4) + " " + number(base) + "," + number(y + 4) + "\"/>\n";
  svg += arrow_label(step, y);
  svg += text_element(kNumberX, y + 4, "step-number", "end", thousands(step.number));
  if (failed_at(step.judgement)) {
    // A cross on the tester's side, where the observation was judged.
    const int cx = kTesterX - 22;
    svg += "<circle class=\"reject-badge\" cx=\"" + number(cx) + "\" cy=\"" + number(y) +
           "\" r=\"9\"/>\n";
    svg += "<path class=\"reject-cross\" d=\"M" + number(cx - 4) + "," + number(y - 4) +
           " l8,8 m0,-8 l-8,8\"/>\n";
  }
  svg += "</g>\n";
  return svg;
}

// The allowed outputs as lines of at most kAllowedLineCharacters, joined by
// " · "; at most kAllowedLines lines, the last saying how many are left out.
std::vector<std::string> allowed_lines(const std::vector<AllowedOutput>& allowed) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t named = 0;
  for (const AllowedOutput& output : allowed) {
    if (named == kChartAllowed) break;
    const std::string item = shorten(allowed_text(output), kAllowedLineCharacters);
    if (!line.empty() && line.size() + 3 + item.size() > kAllowedLineCharacters) {
      if (lines.size() + 1 == kAllowedLines) break;
      lines.push_back(line);
      line.clear();
    }
    line += line.empty() ? item : " · " + item;
    ++named;
  }
  if (!line.empty()) lines.push_back(line);
  if (named < allowed.size()) {
    lines.push_back("… and " + thousands(static_cast<std::int64_t>(allowed.size() - named)) +
                    " more, listed below");
  }
  if (allowed.empty()) lines.push_back("no output at all");
  return lines;
}

std::string allowed_box(const std::vector<AllowedOutput>& allowed, int top, int& bottom) {
  const std::vector<std::string> lines = allowed_lines(allowed);
  const int height = 30 + kAllowedLineHeight * static_cast<int>(lines.size());
  bottom = top + height;
  std::string svg = "<g class=\"allowed\">\n";
  svg += "<rect x=\"" + number(kTesterX + 20) + "\" y=\"" + number(top) + "\" width=\"" +
         number(kImplX - kTesterX - 40) + "\" height=\"" + number(height) + "\" rx=\"6\"/>\n";
  svg += text_element(kTesterX + 34, top + 20, "allowed-title", "start", "Allowed here instead");
  int y = top + 20 + kAllowedLineHeight;
  for (const std::string& line : lines) {
    svg += text_element(kTesterX + 34, y, "allowed-item", "start", escape(line));
    y += kAllowedLineHeight;
  }
  svg += "</g>\n";
  return svg;
}

}  // namespace

std::string sequence_chart(const FailingTrace& trace, std::size_t max_steps) {
  const std::vector<Step>& steps = trace.steps;
  const std::size_t shown = std::min(steps.size(), max_steps);
  const std::size_t left_out = steps.size() - shown;

  std::string rows;
  int y = kFirstRow;
  if (left_out > 0) {
    const std::int64_t first = steps.front().number;
    const std::int64_t last = steps[left_out - 1].number;
    rows += text_element((kTesterX + kImplX) / 2, y - 4, "cut-note", "middle",
                         "⋮ " + thousands(static_cast<std::int64_t>(left_out)) +
                             " earlier steps not drawn (steps " + thousands(first) + "–" +
                             thousands(last) + ")");
    y += kRowHeight;
  }
  int bottom = y;
  for (std::size_t i = left_out; i < steps.size(); ++i) {
    rows += arrow(steps[i], y);
    bottom = y;
    const bool last_rejected =
        failed_at(steps[i].judgement) &&
        std::none_of(steps.begin() + static_cast<std::ptrdiff_t>(i) + 1, steps.end(),
                     [](const Step& later) { return failed_at(later.judgement); });
    if (last_rejected) {
      int box_bottom = 0;
      rows += allowed_box(trace.allowed, y + 14, box_bottom);
      y = box_bottom + kRowHeight;
      bottom = box_bottom;
    } else {
      y += kRowHeight;
    }
  }
  const int height = bottom + 24;

  std::string svg =
      "<svg class=\"sequence-chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
      number(kWidth) + " " + number(height) + "\" width=\"" + number(kWidth) + "\" height=\"" +
      number(height) + "\" role=\"img\" aria-label=\"Sequence chart of the failing run\">\n";
  for (const int x : {kTesterX, kImplX}) {
    svg += "<line class=\"lifeline\" x1=\"" + number(x) + "\" y1=\"" +
           number(kHeadTop + kHeadHeight) + "\" x2=\"" + number(x) + "\" y2=\"" +
           number(height - 8) + "\"/>\n";
  }
  const std::pair<int, const char*> heads[] = {{kTesterX, "tester"}, {kImplX, "implementation"}};
  for (const auto& head : heads) {
    svg += "<rect class=\"actor\" x=\"" + number(head.first - kHeadWidth / 2) + "\" y=\"" +
           number(kHeadTop) + "\" width=\"" + number(kHeadWidth) + "\" height=\"" +
           number(kHeadHeight) + "\" rx=\"6\"/>\n";
    svg += text_element(head.first, kHeadTop + 20, "actor-name", "middle", head.second);
  }
  svg += rows;
  svg += "</svg>\n";
  return svg;
}

}  // namespace report
