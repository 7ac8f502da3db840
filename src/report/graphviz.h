// Drawing a graph with Graphviz's dot, an optional program: the report is made
// without it, and says so.
#pragma once

#include <string>
#include <string_view>

namespace report {

struct Drawing {
  enum class Status {
    Drawn,         // svg holds the drawing
    NotInstalled,  // the program was not found
    Failed,        // it ran but made no drawing; error says why
  };
  Status status = Status::Failed;
  std::string svg;          // the <svg> element alone, without XML declaration or doctype
  std::string error;        // for Failed: the exit status and the first line dot wrote
  double width_points = 0;  // for Drawn: the drawing's natural width, when dot gave it in points
};

/// The smallest share of its natural size a drawing is shown at: its labels
/// stay readable, and a page narrower than that scrolls it sideways.
constexpr double kLeastDrawingScale = 0.85;

/// Runs `program -Tsvg` (searched on PATH when it holds no "/", started
/// directly, without a shell) on the graph in the DOT language. A program that
/// has not ended after a minute is stopped and the drawing counts as failed.
Drawing draw_with_dot(const std::string& program, std::string_view graph);

}  // namespace report
