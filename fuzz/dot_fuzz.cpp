// Fuzz target: DOT graphs read as Mealy machines, and their mutants.
//
// Each input is the text of a file. Reading it must end in a model or in one
// error line "NAME:LINE: error: ..." with a line inside the text. A graph
// read must have its spans inside the text and its labels must survive being
// written as quoted strings; a model read must be a well-formed table; and
// every mutant of a model read must be a graph that reads back, unless the
// change left the initial state without a step (mutate draws another then).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "models/dot_reader.h"
#include "models/model_file.h"
#include "mutants/mutable_model.h"

namespace {

void fail(const std::string& why, const std::string& text) {
  fuzz::property_failed("dot_fuzz", why + " for the text \"" + text.substr(0, 300) + "\"");
}

std::size_t lines_in(const std::string& text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

void check_graph(const std::string& text) {
  std::variant<DotGraph, DotError> read = read_dot(text);
  if (const DotError* error = std::get_if<DotError>(&read)) {
    if (error->line < 1 || error->line > lines_in(text))
      fail("an error line outside the text", text);
    if (error->message.empty() || error->message.find('\n') != std::string::npos) {
      fail("an error message that is not one line", text);
    }
    return;
  }
  const DotGraph& graph = std::get<DotGraph>(read);
  for (const DotEdge& edge : graph.edges) {
    if (edge.source >= graph.nodes.size() || edge.target >= graph.nodes.size()) {
      fail("an edge to no node", text);
    }
    for (const DotSpan& span : {edge.label_span, edge.target_span}) {
      if (span.offset + span.length > text.size()) fail("a span beyond the text", text);
    }
    if (!edge.has_label) continue;
    auto again = read_dot("digraph { a -> b [label=" + quoted_dot_string(edge.label) + "] }");
    if (!std::holds_alternative<DotGraph>(again) ||
        std::get<DotGraph>(again).edges.at(0).label != edge.label) {
      fail("a label that does not survive quoting", text);
    }
  }
}

void check_model(const std::string& text) {
  std::variant<LoadedModel, std::string> loaded = load_model_text("f.dot", text, {});
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    if (error->rfind("f.dot:", 0) != 0 || error->find(": error: ") == std::string::npos ||
        error->find('\n') != std::string::npos) {
      fail("a malformed error line: " + *error, text);
    }
    return;
  }
  const CompiledModel& model = std::get<LoadedModel>(loaded).model;
  if (model.initial_state >= model.state_count ||
      model.first_transition.size() != model.state_count + std::size_t{1} ||
      model.first_transition.back() != model.transitions.size()) {
    fail("a malformed table", text);
  }
  for (const TableModelTransition& t : model.transitions) {
    if (t.target >= model.state_count || t.label >= model.labels.size()) {
      fail("a transition beyond the table", text);
    }
  }

  auto mutable_model = MutableModel::read("f.dot", text, {}, {"Out"});
  if (!std::holds_alternative<MutableModel>(mutable_model))
    fail("a model that cannot mutate", text);
  const MutableModel& m = std::get<MutableModel>(mutable_model);
  // The first and last replacement of each kind for a few steps.
  for (std::size_t unit = 0; unit < m.units().size() && unit < 8; ++unit) {
    for (MutationKind kind : {MutationKind::output, MutationKind::target}) {
      const std::size_t count = m.replacement_count(kind, unit);
      for (std::size_t i : {std::size_t{0}, count - 1}) {
        if (count == 0) break;
        const std::string mutant = m.mutant_text(m.mutation(kind, unit, i));
        auto read = load_model_text("f.dot", mutant, {});
        const std::string* error = std::get_if<std::string>(&read);
        if (error != nullptr &&
            error->find("which no step leaves or enters") == std::string::npos &&
            error->find("has no step") == std::string::npos) {
          fail("a mutant that does not read back (" + m.describe(m.mutation(kind, unit, i)) +
                   "): " + *error,
               text);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_graph(text);
  check_model(text);
  return 0;
}
