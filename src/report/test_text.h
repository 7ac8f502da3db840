// A helper the report tests share: how often a part occurs in a page or file.
#pragma once

#include <cstddef>
#include <string>

namespace report::test_support {

/// The number of places where `part` starts in `text` (overlapping ones too).
inline std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

}  // namespace report::test_support
