/*
 * Builds small models from edge lists for the engine's tests and turns engine results into text
 * and numbers that a test can compare. start lays the edges out as a transition table, installs
 * it, makes the channels and gates and then runs ut_lotos_init; TearDown undoes this, engine
 * first. The table points into the fixture's vectors, so these must stay unchanged while the model
 * is installed. One static recorder gathers what the engine tells its sink, and notes stay in it
 * until take_notes empties it.
 */
#include "engine/engine_test_support.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "expr/expr.h"

// The values must be distinct, since draws_so_far finds its position by searching for the first
// match.
const int kSeedOneDraws[24] = {16838, 5758,  10113, 17515, 31051, 5627,  23010, 7419,
                               16212, 4086,  2749,  12767, 9084,  12060, 32225, 17543,
                               25089, 21183, 25137, 25566, 26966, 4978,  20495, 10311};

namespace {

/// Keeps the engine's notes, one line each, for take_notes.
class NoteRecorder final : public EngineSink {
 public:
  NoteRecorder() { engine_set_sink(this); }
  ~NoteRecorder() override { engine_set_sink(nullptr); }

  void seed_chosen(int seed) override { add("seed chosen " + std::to_string(seed)); }
  void successors_to_draw(int count) override { add("draw among " + std::to_string(count)); }
  void successor_drawn(int place) override { add("drawn " + std::to_string(place)); }
  void sink_states(int count) override { add("sink states " + std::to_string(count)); }
  void unknown_channel(const char* event_text) override {
    add(std::string("unknown channel ") + event_text);
  }
  void unparsable_delta_event(const char* text) override {
    add(std::string("unparsable delta-event ") + text);
  }
  void missing_delta_event() override { add("missing delta-event"); }
  // A death test sees only what reaches a stream before the program stops.
  void internal_error(const char* message) override {
    std::fprintf(stderr, "internal error: %s\n", message);
  }

  // The exchange leaves the text empty, so a note is handed out once.
  std::string take() { return std::exchange(text_, std::string()); }

 private:
  void add(const std::string& line) { text_ += line + "\n"; }
  std::string text_;
};

NoteRecorder recorder;

/// The gate list of a comma-separated text, in the text's order.
ut_gates gate_list(const char* text) {
  // Names are collected first because a list grows at its front: for "a,b" the reverse walk adds
  // b, then a, which gives a, b. An empty text gives the empty list, and a trailing comma adds no
  // gate.
  std::vector<std::string> names;
  std::string rest = text;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    names.push_back(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  ut_gates list = Nilut_gates();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    list = Consut_gates(UT_External(mknocasestring(it->c_str())), list);
  }
  return list;
}

// Recurses into the arguments, as in f(a,g(b)); a term without arguments gets no parentheses.
std::string term_text(ut_term term) {
  std::string text = term->nocasestring_1->name;
  if (term->ut_terms_1->prod_sel == sel_Consut_terms) {
    text += "(";
    for (ut_terms cell = term->ut_terms_1; cell->prod_sel == sel_Consut_terms;
         cell = cell->ut_terms_1) {
      if (cell != term->ut_terms_1) text += ",";
      text += term_text(cell->ut_term_1);
    }
    text += ")";
  }
  return text;
}

}  // namespace

std::string event_text(ut_event event) {
  std::string text =
      event->ut_gate_1->prod_sel == sel_UT_Internal ? "i" : event->ut_gate_1->nocasestring_1->name;
  for (ut_experiments cell = event->ut_experiments_1; cell->prod_sel == sel_Consut_experiments;
       cell = cell->ut_experiments_1) {
    text += " !" + term_text(cell->ut_experiment_1->ut_term_1);
  }
  return text;
}

std::string EngineTest::start(const std::vector<Edge>& edges, const char* input_gates,
                              const char* output_gates, const char* strategy, int seed,
                              uint32_t initial) {
  // The table: labels numbered by first appearance, transitions grouped by
  // source in the order given.
  labels_.clear();
  label_texts_.clear();
  transitions_.clear();
  channels_.clear();
  // Starts past the initial state, so that it exists even when no edge mentions it.
  uint32_t state_count = initial + 1;
  std::map<std::string, uint32_t> label_numbers;
  for (const Edge& edge : edges) {
    state_count = std::max({state_count, edge.from + 1, edge.to + 1});
    // emplace does nothing for a label seen before, so a label keeps the number it got at its
    // first appearance, which is its index in labels_.
    if (label_numbers.emplace(edge.label, static_cast<uint32_t>(labels_.size())).second) {
      labels_.push_back(edge.label);
    }
  }
  // Taken after labels_ is complete, because growing the vector could move the strings and leave
  // these pointers dangling.
  for (const std::string& label : labels_) label_texts_.push_back(label.c_str());
  // Counted per source, then placed: large tables take no longer than a pass.
  first_transition_.assign(state_count + 1, 0);
  // Counts go one place to the right, so that the running sum below turns them into start
  // positions. Edges from states 0, 1, 0 give 0, 2, 1 and then 0, 2, 3: state 0 owns places 0 and
  // 1, state 1 owns place 2.
  for (const Edge& edge : edges) first_transition_[edge.from + 1]++;
  for (uint32_t s = 0; s < state_count; s++) first_transition_[s + 1] += first_transition_[s];
  transitions_.resize(edges.size());
  file_index_.resize(edges.size());
  bool grouped = true;
  // The next free place per source, without the final total. In the example above it starts as 0,
  // 2, so the edges land at places 0, 2, 1; the second is not at its own index, and grouped
  // becomes false.
  std::vector<uint32_t> next_place(first_transition_.begin(), first_transition_.end() - 1);
  for (uint32_t e = 0; e < edges.size(); e++) {
    const uint32_t place = next_place[edges[e].from]++;
    grouped = grouped && place == e;
    file_index_[place] = e;
    transitions_[place] = {label_numbers[edges[e].label], edges[e].to};
  }
  // As the model compiler does: the places in the list, where grouping by
  // source moved transitions.
  model_ = TableModel{initial,
                      state_count,
                      first_transition_.data(),
                      transitions_.data(),
                      static_cast<uint32_t>(labels_.size()),
                      label_texts_.data(),
                      grouped ? nullptr : file_index_.data()};
  table_model_install(&model_);

  EXPECT_TRUE(ut_set_strategy(strategy));
  bool detect_on_outputs = strcmp(strategy, "traces") != 0;
  channel_list_ = Nilut_channels();
  // Walked backwards so that channel_list_ ends up in the order of channel_specs_; channels_ gets
  // the reverse order.
  for (auto it = channel_specs_.rbegin(); it != channel_specs_.rend(); ++it) {
    ut_channel ch = UT_Channel(mkcasestring(it->name.c_str()));
    ch->iokind = it->output ? UT_EnumOutput() : UT_EnumInput();
    if (!it->suspension.empty()) {
      EXPECT_TRUE(ut_set_delta_event(ch, it->suspension.c_str()));
    }
    // Input channels never detect quiescence here, and under the strategy "traces" output channels
    // do not either.
    Global_detect_delta(ch)->detect_delta = it->output && detect_on_outputs;
    channels_.push_back(ch);
    channel_list_ = Consut_channels(ch, channel_list_);
  }
  input_gates_ = gate_list(input_gates);
  output_gates_ = gate_list(output_gates);

  // Drops earlier notes, so that the returned text holds just what ut_lotos_init reports.
  take_notes();
  ut_lotos_init(seed, input_gates_, output_gates_, channel_list_);
  return take_notes();
}

// The option nodes made by yes live as long as the fixture, beyond TearDown.
EngineTest::~EngineTest() {
  for (kc_node* node : fresh_nodes_) kc_free_fresh_node(node);
}

ut_channel_option EngineTest::yes(ut_channel channel) {
  ut_channel_option option = UT_YesChannel(channel);
  fresh_nodes_.push_back(option);
  return option;
}

ut_event_option EngineTest::yes(ut_event event) {
  ut_event_option option = UT_YesEvent(event);
  fresh_nodes_.push_back(option);
  return option;
}

void EngineTest::TearDown() {
  // Must come first: the engine's destructor still walks its channel list and event menu, so the
  // terms and lists may be released only afterwards. The null checks below cover a test that never
  // called start.
  engine_start_afresh();
  for (ut_channel ch : channels_) {
    ut_unset_delta_event(ch);
    Global_detect_delta(ch)->detect_delta = false;
  }
  if (channel_list_ != nullptr) freelist_ut_channels(channel_list_);
  if (input_gates_ != nullptr) freelist_ut_gates(input_gates_);
  if (output_gates_ != nullptr) freelist_ut_gates(output_gates_);
  channel_list_ = nullptr;
  input_gates_ = nullptr;
  output_gates_ = nullptr;
  table_model_install(nullptr);
}

ut_channel EngineTest::channel(const char* name) const {
  return UT_Channel(mkcasestring(name));
}

// A failed expectation does not stop the test, so the caller still receives the null.
ut_event EngineTest::event(const char* text) {
  ut_event parsed = parse_event(text);
  EXPECT_NE(parsed, nullptr) << text;
  return parsed;
}

std::string EngineTest::list_text(ut_events list) {
  std::string text;
  for (ut_events cell = list; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (!text.empty()) text += " ";
    text += event_text(cell->ut_event_1);
  }
  return text;
}

std::string EngineTest::menu_text() {
  return list_text(caesar_menu());
}

// Reads the leading four bytes of a state as its number in the table. An event without a successor
// list gives an empty result; otherwise the list's own count is checked against the states
// visited.
std::vector<uint32_t> EngineTest::successors(ut_event event) {
  std::vector<uint32_t> states;
  if (event->dest == nullptr) return states;
  for_each_successor(event->dest, [&states](const void* state) {
    uint32_t number;
    memcpy(&number, state, sizeof number);
    states.push_back(number);
  });
  EXPECT_EQ(states.size(), event->dest->count);
  return states;
}

std::vector<uint32_t> EngineTest::current_states() {
  std::vector<uint32_t> states;
  for (uint32_t i = 0; i < superstate_size(); i++) {
    CAESAR_TYPE_STATE state = superstate_state(i);
    uint32_t number;
    memcpy(&number, state, sizeof number);
    states.push_back(number);
  }
  return states;
}

// Finds the position by drawing one more number, so the call itself moves the generator on. After
// two draws from seed 1 the next is 10113, at index 2, and the result is 2; a second call would
// then give 3. It needs seed 1 and fewer than 24 earlier draws.
int EngineTest::draws_so_far() {
  int r = get_random(32768) - 1;
  for (int i = 0; i < 24; i++) {
    if (kSeedOneDraws[i] == r) return i;
  }
  ADD_FAILURE() << "draw " << r << " is not among the first numbers of seed 1";
  return -1;
}

std::string take_notes() {
  return recorder.take();
}

std::string printed(void (*print)(FILE*)) {
  FILE* file = tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  print(file);
  std::string text;
  // Repositioning is required between writing and reading the same stream, and it also flushes
  // what print wrote.
  rewind(file);
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) text += static_cast<char>(c);
  fclose(file);
  return text;
}
