/*
 * Picks the mode string and data file name from environment values and arguments, and turns mode
 * letters into flags.
 */
#include "coverage/settings.h"

#include <string_view>

namespace coverage {

Settings read_settings(const char* env_mode, const char* env_data_file,
                       std::span<const char* const> args) {
  Settings settings{env_mode ? env_mode : "", env_data_file ? env_data_file : ""};
  // Stopping before the last argument guarantees that args[++i] exists. The increment also skips
  // the value, so "-s -d" gives mode "-d".
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-s") {
      settings.mode = args[++i];
    } else if (arg == "-d") {
      settings.data_file = args[++i];
    }
  }
  return settings;
}

Mode parse_mode(const std::string& mode) {
  Mode result;
  result.cumulative = mode.find('C') != std::string::npos;
  result.incremental = mode.find('I') != std::string::npos;
  result.disabled = mode.find('D') != std::string::npos;
  return result;
}

}  // namespace coverage
