#include "tester/log/settings.h"

#include <array>
#include <utility>

namespace tester {
namespace {

constexpr std::array<std::pair<QuiescenceMode, std::string_view>, 3> kModeNames = {{
    {QuiescenceMode::Announce, "announce"},
    {QuiescenceMode::AnnounceOnly, "announce-only"},
    {QuiescenceMode::Timeout, "timeout"},
}};

constexpr std::array<std::pair<Guidance, std::string_view>, 4> kGuidanceNames = {{
    {Guidance::Random, "random"},
    {Guidance::Coverage, "coverage"},
    {Guidance::Check, "check"},
    {Guidance::Identify, "identify"},
}};

}  // namespace

std::string_view guidance_name(Guidance guidance) {
  for (const auto& [value, name] : kGuidanceNames) {
    if (value == guidance) return name;
  }
  return "?";
}

std::optional<Guidance> guidance_from_name(std::string_view name) {
  for (const auto& [value, text] : kGuidanceNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

std::string_view mode_name(QuiescenceMode mode) {
  for (const auto& [value, name] : kModeNames) {
    if (value == mode) return name;
  }
  return "?";
}

std::optional<QuiescenceMode> mode_from_name(std::string_view name) {
  for (const auto& [value, text] : kModeNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> RunSettings::primer_command() const {
  // Every option is one argument of its own: gate lists and event texts reach
  // primer unchanged, whatever they hold.
  std::vector<std::string> command = {primer,  "-s", std::to_string(seed), "-i", inputs,  "-o",
                                      outputs, "-d", suspension,           "-S", strategy};
  if (model) command.insert(command.end(), {"--model", *model});
  if (hide) command.insert(command.end(), {"--hide", *hide});
  if (quiet_outputs) command.insert(command.end(), {"--quiet-outputs", *quiet_outputs});
  for (const std::string& separator : output_separators)
    command.insert(command.end(), {"--output-separator", separator});
  return command;
}

std::string test_name(const RunSettings& settings) {
  if (!settings.name.empty()) return settings.name;
  // A word naming a file in a folder is shown by the file's name: where the
  // files are differs between machines, which file it is does not.
  const auto shown = [](const std::string& word) {
    const std::size_t slash = word.find_last_of('/');
    if (word.empty() || word[0] == '-' || slash == std::string::npos || slash + 1 == word.size())
      return word;
    return word.substr(slash + 1);
  };
  std::string name;
  for (const std::string& word : settings.implementation)
    name += (name.empty() ? "" : " ") + shown(word);
  if (name.empty()) name = "tester";
  return settings.model ? shown(*settings.model) + " vs " + name : name;
}

}  // namespace tester
