/*
 * Checks the symbol derived from a single event text, then the table loaded from a small .aut file
 * written to /tmp, and last the error for a path that does not exist.
 */
#include "models/model_symbols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

TEST(ModelSymbols, EventsInTheDotNotationHaveTheirDotSymbol) {
  struct Case {
    const char* event;
    std::optional<std::string> symbol;
  };
  // The hexadecimal digits are the bytes of the symbol: 0x632064 is 63 "c", 20 a blank and 64 "d".
  const Case cases[] = {
      {"In !scan_req", "scan_req"},
      {"Out !BTLE !BTLE_DATA", "BTLE|BTLE_DATA"},
      {"out ! 0x632064", "c d"},  // primer's spelling: blanks, letter case
      {"Out ?0x636166c3a9", "café"},
      {"In !0x43283129", "C(1)"},
      {"TEA !2", std::nullopt},    // another gate
      {"In", std::nullopt},        // no value
      {"In !f(x)", std::nullopt},  // a value of no symbol
      {"In !0x41", "A"},           // encoded where the DOT rule would not need it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dot_symbol_of_event(c.event), c.symbol) << c.event;
  }
}

TEST(ModelSymbols, AutLabelsInTheDotNotationOrAsWritten) {
  char path[] = "/tmp/model-symbols-XXXXXX.aut";
  // The 4 is the length of ".aut", which mkstemps leaves in place after the characters it fills
  // in.
  const int fd = mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the load.
  std::ofstream(path) << "des (0, 5, 2)\n"
                         "(0, \"In !ConnectC2\", 1)\n"
                         "(1, \"Out !0x632064\", 0)\n"
                         "(0, \"r1(d1)\", 1)\n"
                         "(1, \"c2 !x\", 0)\n"
                         "(1, \"TEA !2\", 0)\n";
  ModelFileOptions options;
  options.hidden_gates = {"C2"};
  auto loaded = load_model_symbols(path, options);
  // Removed before the assertion, which returns from the test on failure.
  std::remove(path);
  ASSERT_TRUE(std::holds_alternative<ModelSymbols>(loaded)) << std::get<std::string>(loaded);
  const ModelSymbols& symbols = std::get<ModelSymbols>(loaded);
  // The event as primer reads it, in any spelling.
  const auto event = [&symbols](const char* symbol) {
    return ModelSymbols::event_key(symbols.event_of(symbol).value_or("(none)"));
  };
  EXPECT_EQ(event("ConnectC2"), "in!connectc2");
  EXPECT_EQ(event("c d"), "out!0x632064");
  EXPECT_EQ(event("r1(d1)"), "r1!d1");
  EXPECT_EQ(symbols.symbol_of("R1 ! D1"), "r1(d1)");
  EXPECT_EQ(symbols.symbol_of("TEA ! 2"), "TEA !2");
  EXPECT_EQ(symbols.event_of("c2 !x"), std::nullopt);  // hidden
  // An event in the DOT notation is filed under its symbol only, not under its label.
  EXPECT_EQ(symbols.event_of("In !ConnectC2"), std::nullopt);
}

TEST(ModelSymbols, AFileThatCannotBeReadIsNamed) {
  auto loaded = load_model_symbols("/nonexistent/m.dot", {});
  ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
  EXPECT_NE(std::get<std::string>(loaded).find("/nonexistent/m.dot"), std::string::npos);
}

}  // namespace
