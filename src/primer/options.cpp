#include "primer/options.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "models/model_file.h"

namespace {

// The seed is read like atoi: leading blanks, a sign, digits; anything else
// reads as 0. A number beyond 32 bits keeps its low 32 bits, without the
// undefined behaviour of atoi.
int read_seed(const char* text) {
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

constexpr const char* kLetters = "+s:i:o:d:S:";

bool takes_argument(char letter) {
  return letter != ':' && letter != '+' && std::strchr(kLetters, letter) != nullptr &&
         std::strchr(kLetters, letter)[1] == ':';
}

// "--NAME" or "--NAME=VALUE" for a long option: its name.
std::optional<std::string_view> long_option(std::string_view word) {
  if (word.substr(0, 2) != "--") return std::nullopt;
  std::string_view name = word.substr(
      2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
  if (name == "model") return name;
  for (std::string_view known : kModelFileOptionNames) {
    if (name == known) return name;
  }
  return std::nullopt;
}

// Takes the long options out of the words, walking them as getopt will: up to
// the first word that is not an option, or "--"; the argument of a letter
// option is never read as an option. The words left are for getopt. A long
// option without its value is named on standard error when report is set.
std::vector<char*> take_long_options(int argc, char** argv, Options& options, bool report) {
  std::vector<char*> words(argv, argv + (argc > 0 ? 1 : 0));
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--" || word.size() < 2 || word[0] != '-') break;
    if (std::optional<std::string_view> name = long_option(word)) {
      std::string value;
      if (std::size_t equals = word.find('='); equals != std::string_view::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        if (report) {
          std::fprintf(stderr, "%s: option '--%.*s' requires an argument\n",
                       argc > 0 && argv[0] != nullptr ? argv[0] : "primer",
                       static_cast<int>(name->size()), name->data());
        }
        ++options.errflg;
        continue;
      }
      if (*name == "model") {
        options.model = value;
      } else {
        options.model_options.emplace_back(*name, value);
      }
      continue;
    }
    words.push_back(argv[i]);
    for (std::size_t j = 1; j < word.size(); ++j) {
      if (!takes_argument(word[j])) continue;
      if (j + 1 == word.size() && i + 1 < argc) words.push_back(argv[++i]);
      break;
    }
  }
  for (; i < argc; ++i) words.push_back(argv[i]);
  return words;
}

}  // namespace

Options read_options(int argc, char** argv, FILE* out) {
  Options options;
  std::vector<char*> words = take_long_options(argc, argv, options, true);
  const int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  // "+": stop at the first word that is not an option instead of permuting the
  // words, as POSIX getopt does. optind 0 restarts the parser from scratch.
  optind = 0;
  int letter;
  while ((letter = getopt(count, words.data(), kLetters)) != -1) {
    switch (letter) {
      case 's':
        options.seed = read_seed(optarg);
        std::fprintf(out, "A_DEBUG The seed given is %d\n", options.seed);
        break;
      case 'i':
        options.istr = optarg;
        break;
      case 'o':
        options.ostr = optarg;
        break;
      case 'd':
        options.dstr = optarg;
        break;
      case 'S':
        options.Sstr = optarg;
        break;
      default:
        ++options.errflg;
        break;
    }
  }
  options.words_left = optind < count;
  return options;
}

Options read_long_options(int argc, char** argv) {
  Options options;
  take_long_options(argc, argv, options, false);
  return options;
}

ut_gates parse_gate_list(const char* text) {
  ut_gates gates = Nilut_gates();
  if (text == nullptr) return gates;
  const char* piece = text;
  for (;;) {
    const char* comma = std::strchr(piece, ',');
    if (comma == nullptr) {
      if (*piece != '\0') gates = Consut_gates(UT_External(mknocasestring(piece)), gates);
      return gates;
    }
    std::string name(piece, static_cast<size_t>(comma - piece));
    gates = Consut_gates(UT_External(mknocasestring(name.c_str())), gates);
    piece = comma + 1;
  }
}
