// The label table of a model being compiled: every distinct event text once,
// numbered in order of first use; internal steps and the labels of hidden
// gates all become the one internal label "i".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ModelLabels {
 public:
  /// Labels on these gates become internal steps; names match ignoring ASCII
  /// letter case, as gate names do everywhere in primer.
  explicit ModelLabels(std::vector<std::string> hidden_gates);

  /// The label number for a label text of the file, or nothing with the reason
  /// when the label is no event (see read_event_label).
  std::optional<uint32_t> intern(std::string_view label, std::string& error);

  /// The event texts, indexed by label number.
  const std::vector<std::string>& texts() const { return texts_; }

  /// The hidden gates that no label used, in the order they were given.
  std::vector<std::string> unused_hidden_gates() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using Index = std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>>;

  uint32_t number_of(const std::string& text);
  bool hide(std::string_view gate);

  std::vector<std::string> hidden_gates_;
  std::vector<bool> hidden_gate_used_;
  Index by_label_;  // label as written in the file
  Index by_text_;   // event text
  std::vector<std::string> texts_;
};
