// Test support: a small transition table installed as the model, the channels
// and gate lists of a run, and readable views of menus and successor lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "model/table_model.h"
#include "terms/terms.h"

/// One transition: source state, label text ("i" for an internal step), target.
struct Edge {
  uint32_t from;
  std::string label;
  uint32_t to;
};

/// A channel of a run: its name and whether it carries outputs; an output
/// channel may have a suspension event.
struct ChannelSpec {
  std::string name;
  bool output;
  std::string suspension;  // empty for none
};

/// The first 24 numbers (0..32767) of the generator seeded with 1.
extern const int kSeedOneDraws[24];

/// A run of the engine on a transition table; every test starts afresh.
class EngineTest : public ::testing::Test {
 protected:
  ~EngineTest() override;
  void TearDown() override;

  /// UT_YesChannel / UT_YesEvent nodes released with the fixture.
  ut_channel_option yes(ut_channel channel);
  ut_event_option yes(ut_event event);

  /// Sets the channels (default: "in", and "out" with "Delta"), the strategy
  /// and quiescence detection as the program does, installs the table (the
  /// edges grouped by source, each numbered by its place in the list) and
  /// calls ut_lotos_init; returns the notes that made (see take_notes).
  std::string start(const std::vector<Edge>& edges, const char* input_gates,
                    const char* output_gates, const char* strategy = "ioco", int seed = 1,
                    uint32_t initial = 0);
  void use_channels(std::vector<ChannelSpec> channels) { channel_specs_ = std::move(channels); }

  ut_channel channel(const char* name) const;

 public:
  /// The event of an event text (the same shared term the engine uses).
  static ut_event event(const char* text);

  /// "Delta b a": the menu's events, in menu order.
  static std::string menu_text();
  /// The events of a list as above.
  static std::string list_text(ut_events list);
  /// The state numbers of an event's successor list, in list order.
  static std::vector<uint32_t> successors(ut_event event);
  /// The state numbers of the current superstate, in the order they joined.
  static std::vector<uint32_t> current_states();
  /// How many numbers the generator (seeded with 1) has given so far; draws one.
  static int draws_so_far();

 private:
  std::vector<ChannelSpec> channel_specs_ = {{"in", false, ""}, {"out", true, "Delta"}};
  std::vector<ut_channel> channels_;
  std::vector<kc_node*> fresh_nodes_;
  ut_channels channel_list_ = nullptr;
  ut_gates input_gates_ = nullptr;
  ut_gates output_gates_ = nullptr;
  std::vector<std::string> labels_;
  std::vector<const char*> label_texts_;
  std::vector<uint32_t> first_transition_;
  std::vector<TableModelTransition> transitions_;
  std::vector<uint32_t> file_index_;
  TableModel model_{};
};

/// The engine's notes since the last call (or the start), one line each:
/// "seed chosen N", "draw among N", "drawn N", "sink states N", "unknown
/// channel TEXT", "unparsable delta-event TEXT", "missing delta-event".
/// Internal errors go to standard error as "internal error: MESSAGE".
std::string take_notes();

/// What a printing operation writes.
std::string printed(void (*print)(FILE*));

/// Text of an event: gate, then " !" and each offer's term.
std::string event_text(ut_event event);
