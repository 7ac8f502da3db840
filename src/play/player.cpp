/*
 * Plays a model against lines of text: each non-empty line either returns to the initial
 * superstate or is tried as an input, and either way outputs are then drawn until the suspension
 * line is written. Only states_ and the generator carry anything from one line to the next, so
 * start() has to fill states_ before the first line is read.
 */
#include "play/player.h"

#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

#include "models/draws.h"

namespace {

class Player {
 public:
  Player(const IoLts& model, const PlayerSettings& settings, std::ostream& out, std::ostream& err)
      : model_(model), settings_(settings), draws_(settings.seed), out_(out), err_(err) {}

  int run(std::istream& in) {
    start();
    std::string line;
    while (std::getline(in, line)) {
      // The carriage return of a CRLF line end is no part of the text; a line of only "\r" becomes
      // empty and is skipped unanswered.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (settings_.delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.delay_ms));
      }
      // Tested before the model is asked, so the reset line wins over an input of the same text.
      // draws_ simply goes on, so choices after a reset need not repeat the earlier ones.
      if (settings_.reset_line && line == *settings_.reset_line) {
        start();
      } else {
        give(line);
      }
    }
    return 0;
  }

 private:
  void start() {
    states_ = model_.initial();
    play_outputs();
  }

  void give(const std::string& line) {
    std::optional<uint32_t> event;
    if (!settings_.symbols) {
      event = model_.find_event(line);
    } else {
      // A symbol the model has on both sides is read here as its input.
      for (const std::string& text : settings_.symbols->events_of(line)) {
        event = model_.find_event(text);
        if (event && model_.kind_of_event(*event) == IoLts::Kind::input) break;
      }
    }
    // The kind is tested again because the loop above can end without its break, leaving event
    // empty or on a text that is no input.
    if (!event || model_.kind_of_event(*event) != IoLts::Kind::input) {
      note(line, "is no input of the model");
    } else if (IoLts::States next = model_.after(states_, *event); next.empty()) {
      note(line, "is not accepted here");
    } else {
      states_ = std::move(next);
    }
    play_outputs();
  }

  // Outputs drawn one by one until quiescence is drawn.
  void play_outputs() {
    for (;;) {
      const std::vector<uint32_t> outputs = model_.outputs(states_);
      const bool quiet = model_.may_be_quiescent(states_);
      if (outputs.empty() && !quiet) {
        // Only internal steps without end: the model says nothing, and so do we.
        note("", "the model can only step internally here");
        say(settings_.suspension);
        return;
      }
      // Quiescence takes the index just past the outputs: with two outputs and quiet set the draw
      // is from 0 to 2, and 2 means quiescence; without quiet it stops at 1.
      const std::size_t choice = draws_.below(outputs.size() + (quiet ? 1 : 0));
      if (choice == outputs.size()) {
        states_ = model_.after_quiescence(states_);
        say(settings_.suspension);
        return;
      }
      say(output_line(model_.event_text(outputs[choice])));
      states_ = model_.after(states_, outputs[choice]);
    }
  }

  std::string output_line(const std::string& event) const {
    if (!settings_.symbols) return event;
    return settings_.symbols->symbol_of(event).value_or(event);
  }

  void say(const std::string& line) { out_ << line << '\n' << std::flush; }

  void note(const std::string& line, const char* why) {
    if (!settings_.verbose) return;
    err_ << "model-play: ";
    if (!line.empty()) err_ << "input '" << line << "' ";
    err_ << why << '\n' << std::flush;
  }

  const IoLts& model_;
  const PlayerSettings& settings_;
  Draws draws_;
  std::ostream& out_;
  std::ostream& err_;
  IoLts::States states_;
};

}  // namespace

int play_model(const IoLts& model, const PlayerSettings& settings, std::istream& in,
               std::ostream& out, std::ostream& err) {
  return Player(model, settings, out, err).run(in);
}
