/*
 * Generates pseudo-random test material: an .aut file, a DOT Mealy machine and a command session
 * that walks a loaded model. Each generator takes its choices from one Draws object made from the
 * seed, so adding or moving a draw can change whatever is chosen after it. The session generator
 * follows the model's states as it writes, to keep most of its events acceptable.
 */
#include "models/random_models.h"

#include "models/draws.h"

namespace {

template <typename T>
const T& pick(Draws& draws, const std::vector<T>& from) {
  // below gives a number under its argument, so the vector must not be empty.
  return from[draws.below(from.size())];
}

// The event as written, or in capitals: primer prints a name as it first met
// it, so the spelling a driver uses first matters.
std::string spelling(Draws& draws, std::string text) {
  if (draws.below(4) == 0) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

}  // namespace

std::string random_aut(uint64_t seed) {
  Draws draws(seed);
  static const std::vector<std::string> kLabels = {
      "\"in !a\"",
      "\"IN !a\"",
      "\"in !b\"",
      "\"in ! c ?d\"",
      "\"in(e, f)\"",
      "\"out !x\"",
      "\"OUT !X\"",
      "\"out !y\"",
      "\"out !f(x, y)\"",
      "\"out(z)\"",
      "i",
      "tau",
      "\"H !1\"",
      "h",
      "U",
      "\"out !1 + 2\"",
      "in",
      "out",
  };
  // 3 to 32 states, and from states up to 4 * states - 1 transitions: with 3 states, 3 to 11.
  const uint32_t states = 3 + static_cast<uint32_t>(draws.below(30));
  const uint32_t transitions = states + static_cast<uint32_t>(draws.below(3 * states));
  std::string text = "des (" + std::to_string(draws.below(states)) + ", " +
                     std::to_string(transitions) + ", " + std::to_string(states) + ")\n";
  // The source is drawn under a bound that is itself drawn: an inner draw of 4 allows sources 0 to
  // 4. The added 1 keeps the bound above zero.
  for (uint32_t t = 0; t < transitions; ++t) {
    // Sources lean towards low numbers, so that high states are often sinks.
    const std::size_t source = draws.below(1 + draws.below(states));
    text += "(" + std::to_string(source) + ", " + pick(draws, kLabels) + ", " +
            std::to_string(draws.below(states)) + ")\n";
  }
  return text;
}

std::string random_dot(uint64_t seed) {
  Draws draws(seed);
  static const std::vector<std::string> kInputs = {"a", "b", "connect", "c d", "BTLE|REQ", "x_1"};
  // The empty output makes a label that ends in the slash, such as "a/".
  static const std::vector<std::string> kOutputs = {
      "ok", "Empty", "none", "ack & data", "BTLE|BTLE_DATA", "err or", "ok & Empty", "", "42",
  };
  const std::size_t states = 2 + draws.below(8);
  std::string text = "digraph g {\n  __start0 [label=\"\" shape=\"none\"];\n";
  for (std::size_t s = 0; s < states; ++s) {
    text +=
        "  s" + std::to_string(s) + " [shape=\"circle\" label=\"s" + std::to_string(s) + "\"];\n";
  }
  for (std::size_t s = 0; s < states; ++s) {
    // At most one step per state and input, so the machine stays deterministic; "reset" below is
    // none of these inputs.
    for (const std::string& input : kInputs) {
      if (draws.below(4) == 0) continue;  // partial machines too
      text += "  s" + std::to_string(s) + " -> s" + std::to_string(draws.below(states)) +
              " [label=\"" + input + "/" + pick(draws, kOutputs) + "\"];\n";
    }
  }
  // A first state with a step, so that the marker always points to one.
  text += "  s0 -> s0 [label=\"reset/ok\"];\n";
  text += "  __start0 -> s" + std::to_string(draws.below(2) == 0 ? 0 : draws.below(states)) + ";\n";
  return text + "}\n";
}

std::string random_session(uint64_t seed, const IoLts& model, std::size_t commands) {
  Draws draws(seed);
  static const std::vector<std::string> kOthers = {
      "C_INPUTS",
      "C_OUTPUTS",
      "C_IOKIND",
      "C_EOT",
      "C_STATE",
      "C_STATEID",
      "C_STATS",
      "C_CHANNELS",
      "C_GETINPUT",
      "C_IOKIND\tiokind=input",
      "C_NONSENSE",
      "C_INPUT\tevent=!",
      "C_GETINPUT\tchannel=in",
      "C_OUTPUT\tevent=Delta",
  };
  IoLts::States states = model.initial();
  std::string text;
  // Needs at least one event, so both users check event_count first.
  auto any_event = [&]() { return static_cast<uint32_t>(draws.below(model.event_count())); };
  for (std::size_t c = 0; c < commands; ++c) {
    const std::vector<uint32_t> inputs = model.inputs(states);
    const std::vector<uint32_t> outputs = model.outputs(states);
    const bool quiet = model.may_be_quiescent(states);
    const std::size_t what = draws.below(10);
    // 0 to 2 is an input, 3 to 5 an output, the rest another command. A model without events sends
    // 0 to 2 to the output branch, where quiescence may still be possible.
    if (what < 3 && model.event_count() > 0) {
      // An input, mostly one the superstate accepts.
      const uint32_t input =
          !inputs.empty() && draws.below(5) > 0 ? pick(draws, inputs) : any_event();
      text += "C_INPUT\tevent=" + spelling(draws, model.event_text(input)) + "\n";
      // A refused event, or one that is no input, leaves the tracked states as they are.
      if (model.kind_of_event(input) == IoLts::Kind::input && !model.after(states, input).empty()) {
        states = model.after(states, input);
      }
    } else if (what < 6) {
      // An output, quiescence among them, mostly one the superstate allows.
      const std::size_t choices = outputs.size() + (quiet ? 1 : 0);
      if (choices > 0 && draws.below(5) > 0) {
        const std::size_t choice = draws.below(choices);
        // The index past the last output means quiescence: with two outputs and quiet set, choice
        // 2.
        if (choice == outputs.size()) {
          text += "C_OUTPUT\tchannel=out\tsuspension=1\n";
          states = model.after_quiescence(states);
        } else {
          text += "C_OUTPUT\tevent=" + spelling(draws, model.event_text(outputs[choice])) + "\n";
          states = model.after(states, outputs[choice]);
        }
      } else if (model.event_count() > 0) {
        text += "C_OUTPUT\tevent=" + spelling(draws, model.event_text(any_event())) + "\n";
      }
    } else {
      text += pick(draws, kOthers) + "\n";
    }
  }
  return text + "C_QUIT\n";
}
