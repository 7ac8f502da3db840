// The page's style sheet, written into the page itself: system fonts only, one
// set of colours for light and one for dark mode, and the classes the SVG
// charts and Graphviz's drawing use.
#pragma once

#include <string_view>

namespace report {

std::string_view page_style();

}  // namespace report
