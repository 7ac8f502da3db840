/*
 * Renders the model part of the HTML page: a summary, then either a Graphviz drawing or a table of
 * the least covered states. model_section() decides between the two; it passes the DOT text from
 * model_dot() to draw_with_dot() and falls back to the table when the model is too large or no
 * drawing is made. Model data may be incomplete or wrong, so transitions with an end out of range
 * are skipped in drawing and table, and per-state lists are used only when their length equals the
 * number of states. entered_states() gives summary, drawing and table the same view of which
 * states were reached.
 */
#include "report/model_view.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "base/format.h"
#include "report/graphviz.h"
#include "report/markup.h"

namespace report {
namespace {

constexpr std::size_t kEdgeLabels = 3;      // labels written on a joined edge
constexpr std::size_t kTooltipLabels = 12;  // labels in a joined edge's tooltip
constexpr std::size_t kEdgeLabelCharacters = 32;
constexpr std::size_t kTableLabelCharacters = 40;
// At 96 pixels and 72 points to the inch, 1,030 px are 772.5 points.
constexpr double kPagePoints = 772;  // the page's width for a drawing (1,030 px)

// Has to hold before a state from the model is used as an index; the vectors here are not
// bounds-checked.
bool valid_state(const Model& model, std::int64_t state) {
  return state >= 0 && state < model.states;
}

bool valid_transition(const Model& model, const ModelTransition& transition) {
  return valid_state(model, transition.source) && valid_state(model, transition.target);
}

// Text for a double-quoted DOT string: printable, with quotes and backslashes
// escaped (dot would read "\n" or "\l" in a label as line breaks).
std::string dot_text(std::string_view text) {
  std::string out;
  // printable() runs first, so a line end arrives here as backslash and n; doubling the backslash
  // makes dot show those two characters instead of breaking the line.
  for (const char c : printable(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Whether each state was entered: counted by the model, or else seen from the
// transitions taken into it (the initial state is always entered).
std::vector<bool> entered_states(const Model& model) {
  // A negative state count gives an empty vector instead of a huge size.
  std::vector<bool> entered(static_cast<std::size_t>(std::max<std::int64_t>(model.states, 0)));
  if (valid_state(model, model.initial)) entered[model.initial] = true;
  // Counters of another length cannot be matched to states and are ignored in favour of the
  // transitions.
  if (model.state_hits.size() == entered.size()) {
    for (std::size_t state = 0; state < entered.size(); ++state)
      entered[state] = entered[state] || model.state_hits[state] > 0;
    return entered;
  }
  for (const ModelTransition& transition : model.transitions)
    if (transition.hits > 0 && valid_transition(model, transition))
      entered[transition.target] = true;
  return entered;
}

std::int64_t invalid_transitions(const Model& model) {
  return std::count_if(model.transitions.begin(), model.transitions.end(),
                       [&](const ModelTransition& t) { return !valid_transition(model, t); });
}

std::string state_name(std::int64_t state) {
  return "s" + std::to_string(state);
}

constexpr std::size_t kStateNameCharacters = 24;

// How a state is called on the page: its name in the model, else its number.
std::string state_label(const Model& model, std::int64_t state) {
  if (model.state_names.size() == static_cast<std::size_t>(model.states))
    return model.state_names[static_cast<std::size_t>(state)];
  return std::to_string(state);
}

// What the model's transitions are called.
const char* transition_noun(const Model& model, bool plural) {
  if (model.machine_steps) return plural ? "steps" : "step";
  return plural ? "transitions" : "transition";
}

std::string times(std::int64_t count) {
  return count == 1 ? "once" : thousands(count) + " times";
}

}  // namespace

// Builds the DOT source: the states first, then the transitions joined into edges. States are
// called s0, s1 and so on, so names from the model appear only inside quoted strings that went
// through dot_text().
std::string model_dot(const Model& model, bool top_down) {
  const std::vector<bool> entered = entered_states(model);
  std::string dot =
      "digraph model {\n"
      "graph [rankdir=" +
      std::string(top_down ? "TB" : "LR") +
      ", bgcolor=\"transparent\", nodesep=0.3, ranksep=0.55, pad=0.15];\n"
      "node [shape=circle, fontname=\"Helvetica\", fontsize=10, width=0.36, margin=0.02];\n"
      "edge [fontname=\"Courier\", fontsize=10, arrowsize=0.6];\n";
  // An arrow from a small dot marks the initial state; it is left out if that state is out of
  // range, since dot would otherwise create a node for it.
  if (valid_state(model, model.initial)) {
    dot += "start [shape=point, width=0.08, label=\"\", class=\"start\"];\n";
    dot += "start -> " + state_name(model.initial) + " [class=\"start\"];\n";
  }
  for (std::int64_t state = 0; state < model.states; ++state) {
    const bool was_entered = entered[state];
    const std::string label = state_label(model, state);
    // The label is cut to keep the circles small, while the tooltip has the full name. shorten()
    // comes before dot_text(), so the cut cannot split an escape.
    dot += state_name(state) + " [label=\"" + dot_text(shorten(label, kStateNameCharacters)) +
           "\", tooltip=\"" + dot_text(label) + "\", class=\"state " +
           (was_entered ? "entered" : "unentered") + "\"" + (was_entered ? "" : ", style=dashed") +
           "];\n";
  }

  // Edges joined by (source, target, covered), in the order of their first transition.
  struct Edge {
    std::int64_t source, target;
    bool covered;
    std::vector<const ModelTransition*> transitions;
  };
  std::vector<Edge> edges;
  // Maps each key to an index in edges. The vector keeps the order of first appearance, which the
  // map, sorted by key, would lose.
  std::map<std::tuple<std::int64_t, std::int64_t, bool>, std::size_t> edge_of;
  for (const ModelTransition& transition : model.transitions) {
    if (!valid_transition(model, transition)) continue;
    const bool covered = transition.hits > 0;
    // With covered in the key, two taken and one untaken transition from s0 to s1 make two edges,
    // one solid with two labels and one dashed.
    const auto key = std::make_tuple(transition.source, transition.target, covered);
    // emplace leaves an existing entry alone, so at->second is the edge's index whether it is new
    // or not.
    auto [at, inserted] = edge_of.emplace(key, edges.size());
    if (inserted) edges.push_back({transition.source, transition.target, covered, {}});
    // The pointers refer into model.transitions, which does not change during this call.
    edges[at->second].transitions.push_back(&transition);
  }
  for (const Edge& edge : edges) {
    // Lines joined by DOT's own line break, "\n", between the escaped texts.
    std::string label, tooltip;
    for (std::size_t i = 0; i < edge.transitions.size(); ++i) {
      const ModelTransition& transition = *edge.transitions[i];
      if (i < kEdgeLabels) {
        // This backslash and n are for dot to read as a line break, so they are added outside
        // dot_text().
        if (i > 0) label += "\\n";
        label += dot_text(shorten(transition.label, kEdgeLabelCharacters));
      }
      if (i < kTooltipLabels) {
        if (i > 0) tooltip += "\\n";
        tooltip += dot_text(transition.label) +
                   (edge.covered ? ": taken " + times(transition.hits) : ": not taken");
      }
    }
    // An edge of five transitions shows three labels and "+2 more"; its tooltip, with room for
    // twelve, lists all five.
    if (edge.transitions.size() > kEdgeLabels)
      label += "\\n+" + std::to_string(edge.transitions.size() - kEdgeLabels) + " more";
    if (edge.transitions.size() > kTooltipLabels)
      tooltip += "\\n+" + std::to_string(edge.transitions.size() - kTooltipLabels) + " more";
    const std::string label_text = "\"" + label + "\"", tooltip_text = "\"" + tooltip + "\"";
    // The covered branch closes the class string itself, while the other closes it and then adds
    // the dashed style.
    dot += state_name(edge.source) + " -> " + state_name(edge.target) + " [label=" + label_text +
           ", tooltip=" + tooltip_text + ", class=\"transition " +
           (edge.covered ? "covered\"" : "uncovered\", style=dashed") + "];\n";
  }
  dot += "}\n";
  return dot;
}

// Picks the states with something left to cover, sorts the worst to the front and fills in rows
// for at most limit of them. total counts all such states, so the caller can tell how many are not
// listed.
LeastCovered least_covered_states(const Model& model, std::size_t limit) {
  // Counters per state first (a model may have millions of states); the rows
  // are made only for the few listed.
  const std::vector<bool> entered = entered_states(model);
  const std::size_t count = entered.size();
  const bool counted = model.state_hits.size() == count;
  // Both start at zero and count valid transitions by source state, so taken never exceeds
  // outgoing.
  std::vector<std::int64_t> outgoing(count), taken(count);
  for (const ModelTransition& transition : model.transitions) {
    if (!valid_transition(model, transition)) continue;
    ++outgoing[transition.source];
    if (transition.hits > 0) ++taken[transition.source];
  }
  std::vector<std::int64_t> open;  // states not entered or with a transition not taken
  for (std::size_t state = 0; state < count; ++state)
    if (!entered[state] || taken[state] < outgoing[state])
      open.push_back(static_cast<std::int64_t>(state));

  // Shares compared as taken_a * outgoing_b < taken_b * outgoing_a (no rounding);
  // a state without transitions counts as wholly taken.
  const auto share_less = [&](std::int64_t a, std::int64_t b) {
    // For 1 of 3 against 2 of 5 this compares 1 * 5 with 2 * 3, and 5 < 6 puts the first state
    // ahead. The products are taken in long double, where large counts cannot overflow as integers
    // would. Without transitions the state counts as 1 of 1.
    const long double out_a = outgoing[a] == 0 ? 1 : outgoing[a];
    const long double out_b = outgoing[b] == 0 ? 1 : outgoing[b];
    const long double taken_a = outgoing[a] == 0 ? 1 : taken[a];
    const long double taken_b = outgoing[b] == 0 ? 1 : taken[b];
    return taken_a * out_b < taken_b * out_a;
  };
  const auto visits = [&](std::int64_t state) { return counted ? model.state_hits[state] : 0; };
  // States never entered come first, then the smaller share taken. At equal shares more open
  // transitions win, so 0 of 4 precedes 0 of 2; then fewer visits, if counted. The state number
  // settles what is left, which makes the order the same on each run.
  const auto less_covered = [&](std::int64_t a, std::int64_t b) {
    if (entered[a] != entered[b]) return !entered[a];
    if (share_less(a, b)) return true;
    if (share_less(b, a)) return false;
    const std::int64_t open_a = outgoing[a] - taken[a], open_b = outgoing[b] - taken[b];
    if (open_a != open_b) return open_a > open_b;
    if (visits(a) != visits(b)) return visits(a) < visits(b);
    return a < b;
  };
  const std::size_t listed = std::min(limit, open.size());
  // Only the listed front part needs sorting; the rest of open stays in no particular order and is
  // not read again.
  std::partial_sort(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(listed), open.end(),
                    less_covered);

  LeastCovered result;
  result.total = static_cast<std::int64_t>(open.size());
  // Row numbers run from 0 to listed - 1, so the value listed itself marks a state without a row.
  std::vector<std::size_t> row_of(count, listed);  // the row of a listed state
  for (std::size_t i = 0; i < listed; ++i) {
    const std::int64_t state = open[i];
    StateCoverage row;
    row.state = state;
    row.entered = entered[state];
    if (counted) row.visits = model.state_hits[state];
    row.outgoing = outgoing[state];
    row.taken = taken[state];
    row_of[state] = i;
    result.states.push_back(row);
  }
  // A second pass over the transitions collects the labels, so none are stored for states that are
  // not listed.
  for (const ModelTransition& transition : model.transitions) {
    if (!valid_transition(model, transition) || transition.hits > 0) continue;
    const std::size_t row = row_of[transition.source];
    // Keeps the first three labels in the model's order; state_table() works out the number of
    // others from outgoing and taken.
    if (row < listed && result.states[row].not_taken.size() < 3)
      result.states[row].not_taken.push_back(transition.label);
  }
  return result;
}

namespace {

// The columns depend on the data: the Entered column appears only with usable counters, and names
// and numbers get different cell classes.
std::string state_table(const Model& model) {
  const LeastCovered least = least_covered_states(model, kStateRows);
  const std::vector<StateCoverage>& states = least.states;
  if (states.empty())
    return "<p class=\"note\">Every state was entered and every " +
           std::string(transition_noun(model, false)) + " taken.</p>\n";
  const bool counted = model.state_hits.size() == static_cast<std::size_t>(model.states);
  const bool named = model.state_names.size() == static_cast<std::size_t>(model.states);
  std::string html = "<table class=\"data states\">\n<thead><tr><th class=\"" +
                     std::string(named ? "name" : "num") + "\">State</th>";
  if (counted) html += "<th class=\"num\">Entered</th>";
  html += "<th class=\"num\">" + std::string(model.machine_steps ? "Steps" : "Transitions") +
          " taken</th><th>Not taken yet</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < states.size(); ++i) {
    const StateCoverage& state = states[i];
    // Shortened before escaping, so that the limit counts visible characters and no character
    // reference is cut.
    html += "<tr><td class=\"" + std::string(named ? "name" : "num") + "\">" +
            escape(shorten(state_label(model, state.state), kTableLabelCharacters)) + "</td>";
    if (counted) {
      html += "<td class=\"num\">" +
              (state.entered ? thousands(state.visits.value_or(0))
                             : "<span class=\"bad\">never</span>") +
              "</td>";
    }
    html += "<td class=\"num\">" + thousands(state.taken) + " of " + thousands(state.outgoing) +
            "</td><td>";
    for (std::size_t j = 0; j < state.not_taken.size(); ++j) {
      if (j > 0) html += " ";
      html += "<code>" + escape(shorten(state.not_taken[j], kTableLabelCharacters)) + "</code>";
    }
    // With 7 outgoing, 2 taken and 3 labels listed, 5 are open and the cell ends in "+2 more".
    const std::int64_t open = state.outgoing - state.taken;
    if (open > static_cast<std::int64_t>(state.not_taken.size()))
      html += " <span class=\"muted\">+" +
              thousands(open - static_cast<std::int64_t>(state.not_taken.size())) + " more</span>";
    // Without counters there is no Entered column, so the last cell has to say that the state was
    // never entered.
    if (!state.entered && !counted)
      html += (state.not_taken.empty() ? "" : " ") +
              std::string("<span class=\"bad\">never entered</span>");
    html += "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";
  if (least.total > static_cast<std::int64_t>(states.size())) {
    html += "<p class=\"note\">" +
            thousands(least.total - static_cast<std::int64_t>(states.size())) +
            " more states with something not covered are not listed.</p>\n";
  }
  return html;
}

std::string legend(const Model& model) {
  return "<div class=\"legend\">"
         "<span class=\"item\"><span class=\"key covered-key\"></span>" +
         std::string(model.machine_steps ? "step (input / output)" : "transition") +
         " taken</span>"
         "<span class=\"item\"><span class=\"key uncovered-key\"></span>not taken</span>"
         "<span class=\"item\"><span class=\"key state-key\"></span>state entered</span>"
         "<span class=\"item\"><span class=\"key unentered-key\"></span>never entered</span>"
         "</div>\n";
}

}  // namespace

// Puts the section together as HTML. The summary and any warnings come first and appear whether
// the model is drawn or not.
std::string model_section(const std::optional<Model>& model, const HtmlOptions& options) {
  if (!model) return "<p class=\"note\">The model's graph was not recorded for this test.</p>\n";
  // These totals cover all recorded transitions, including those that name a state out of range;
  // the warning below accounts for the ones left out.
  const std::int64_t transitions = static_cast<std::int64_t>(model->transitions.size());
  const std::int64_t taken = std::count_if(model->transitions.begin(), model->transitions.end(),
                                           [](const ModelTransition& t) { return t.hits > 0; });
  const std::vector<bool> entered = entered_states(*model);
  const std::int64_t states_entered = std::count(entered.begin(), entered.end(), true);

  std::string html;
  if (!model->note.empty()) html += "<p class=\"note warning\">" + escape(model->note) + "</p>\n";
  html += "<p>" + std::string(model->machine_steps ? "A Mealy machine of " : "") +
          thousands(model->states) + " states, " + thousands(transitions) + " " +
          transition_noun(*model, true) + ". Taken: " + coverage_text(taken, transitions) +
          "; states entered: " + coverage_text(states_entered, model->states) + ".</p>\n";
  if (const std::int64_t invalid = invalid_transitions(*model); invalid > 0) {
    html += "<p class=\"note warning\">" + thousands(invalid) + " " +
            transition_noun(*model, true) + " name a state outside 0–" +
            thousands(model->states - 1) + " and are left out below.</p>\n";
  }

  std::string why_not_drawn;
  const auto limit = static_cast<std::int64_t>(options.max_drawn);
  // A model of exactly max_drawn states or transitions is still drawn. If both are over the limit,
  // the text names the transitions.
  if (transitions > limit || model->states > limit) {
    why_not_drawn = "The model has more than " + thousands(limit) +
                    (transitions > limit ? " " + std::string(transition_noun(*model, true))
                                         : std::string(" states")) +
                    ", too many to draw readably; these are the states with the least coverage.";
  } else {
    Drawing drawing = draw_with_dot(options.dot_program, model_dot(*model));
    // A Mealy machine's many labelled steps between few states may be drawn
    // wider than the page, and so smaller: drawn top down it may fit better.
    if (model->machine_steps && drawing.status == Drawing::Status::Drawn &&
        drawing.width_points > kPagePoints) {
      // Runs dot a second time, only for a Mealy machine that came out too wide. The new drawing
      // replaces the first only if it succeeded and is narrower, so a failure here loses nothing.
      Drawing top_down = draw_with_dot(options.dot_program, model_dot(*model, true));
      if (top_down.status == Drawing::Status::Drawn && top_down.width_points < drawing.width_points)
        drawing = std::move(top_down);
    }
    switch (drawing.status) {
      case Drawing::Status::Drawn:
        // The SVG is markup and goes in as it is. The other outcomes set why_not_drawn and leave
        // the switch for the table below.
        return html + legend(*model) + "<div class=\"drawing\">\n" + drawing.svg + "</div>\n";
      case Drawing::Status::NotInstalled:
        why_not_drawn =
            "Graphviz is not installed (no " + options.dot_program +
            " program was found), so the model is not drawn; install Graphviz "
            "(Debian package graphviz) to see it. These are the states with the least coverage.";
        break;
      case Drawing::Status::Failed:
        why_not_drawn = "Graphviz could not draw the model (" + drawing.error +
                        "); these are the states with the least coverage.";
        break;
    }
  }
  // The reason may contain the program name from the options or Graphviz's error text, so it is
  // escaped as a whole here and must not be escaped when it is put together.
  return html + "<p class=\"note\">" + escape(why_not_drawn) + "</p>\n" + state_table(*model);
}

}  // namespace report
