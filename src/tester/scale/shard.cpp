/*
 * Turns a --shard value, either K/N or "auto", into a checked Shard whose index runs from 1 to its
 * count, and derives a shard's seed, step share and file names from it. For "auto", one scheduler
 * is picked by the variable it sets, and its task number is converted to K. A reading that fails
 * returns nothing and leaves its message in the caller's error string. The arithmetic further down
 * relies on that checked range and does not test it again. The identity digest stands apart: it
 * hashes a canonical text of a test's settings.
 */
#include "tester/scale/shard.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "tester/log/fingerprint.h"

namespace tester {
namespace {

// A whole decimal number without sign or blanks; one too large for 64 bits
// reads as the largest.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // With nothing but digits left, from_chars reads the text to its end, so "12x" cannot pass as
  // 12, and overflow is the one error still possible.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars leaves value at 0, which would read as a real zero; the largest number
  // fails an upper bound instead.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  return value;
}

// A whole decimal number without sign or blanks, at most `high`.
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t high) {
  const std::optional<std::uint64_t> value = whole_number(text);
  if (!value || *value > high) return std::nullopt;
  return value;
}

// Reads the environment for --shard auto; each lookup that fails leaves a
// message naming the variable.
class EnvironmentReader {
 public:
  EnvironmentReader(const Environment& environment, std::string* error)
      : environment_(environment), error_(error) {}

  // The variable's value; none when it is unset or empty (as an unset one).
  std::optional<std::string> text(const std::string& name) const {
    std::optional<std::string> value = environment_(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }

  // A malformed value counts as present, so a caller that goes on to number() reports it rather
  // than treating the variable as unset.
  bool has(const std::string& name) const { return text(name).has_value(); }

  // The variable as a whole number; none, with a message, when it is unset
  // (`why` says who needs it) or no such number.
  std::optional<std::uint64_t> number(const std::string& name, const std::string& why) const {
    const std::optional<std::string> value = text(name);
    if (!value) {
      fail(name + " is not set" + why);
      return std::nullopt;
    }
    // The 32-bit bound leaves room for the callers' 64-bit arithmetic: even 2^32 - 1 - 0 + 1 tasks
    // do not overflow.
    const std::optional<std::uint64_t> parsed =
        parse_count(*value, std::numeric_limits<std::uint32_t>::max());
    if (!parsed) fail(name + " is '" + *value + "', not a whole number below 2^32");
    return parsed;
  }

  void fail(const std::string& message) const { *error_ = "--shard auto: " + message; }

 private:
  // Both the environment and the error string are borrowed, so they must outlive the reader.
  const Environment& environment_;
  std::string* error_;
};

// Maps the task ID to its position in the stepped range. With MIN=10, MAX=18, STEP=4 and ID=14,
// the count is (18 - 10) / 4 + 1 = 3 and the index (14 - 10) / 4 + 1 = 2, giving shard 2/3.
std::optional<Shard> from_slurm(const EnvironmentReader& env) {
  const std::string why = " (in a Slurm job array with SLURM_ARRAY_TASK_ID)";
  const auto id = env.number("SLURM_ARRAY_TASK_ID", why);
  if (!id) return std::nullopt;
  const auto min = env.number("SLURM_ARRAY_TASK_MIN", why);
  if (!min) return std::nullopt;
  std::uint64_t step = 1;
  if (env.has("SLURM_ARRAY_TASK_STEP")) {
    const auto given = env.number("SLURM_ARRAY_TASK_STEP", why);
    if (!given) return std::nullopt;
    // The step divides below, so zero has to be refused first.
    if (*given == 0) {
      env.fail("SLURM_ARRAY_TASK_STEP is 0");
      return std::nullopt;
    }
    step = *given;
  }
  // The count may come from MAX, from COUNT or from both; when both are set they must agree.
  std::optional<std::uint64_t> count;
  if (env.has("SLURM_ARRAY_TASK_MAX")) {
    const auto max = env.number("SLURM_ARRAY_TASK_MAX", why);
    if (!max) return std::nullopt;
    // The order matters: the numbers are unsigned, so MAX - MIN would wrap if MAX were the
    // smaller. MIN=1, MAX=10, STEP=4 is refused because 9 % 4 leaves 1.
    if (*max < *min || (*max - *min) % step != 0) {
      env.fail("SLURM_ARRAY_TASK_MIN=" + std::to_string(*min) +
               ", SLURM_ARRAY_TASK_MAX=" + std::to_string(*max) +
               " and SLURM_ARRAY_TASK_STEP=" + std::to_string(step) + " are no range of tasks");
      return std::nullopt;
    }
    count = (*max - *min) / step + 1;
  }
  if (env.has("SLURM_ARRAY_TASK_COUNT")) {
    const auto given = env.number("SLURM_ARRAY_TASK_COUNT", why);
    if (!given) return std::nullopt;
    // An array given as a list (--array=1,4,9) has as many tasks as listed,
    // which the range from MIN to MAX does not tell: its IDs cannot be shard
    // numbers.
    if (count && *count != *given) {
      env.fail("the Slurm job array is no evenly stepped range (SLURM_ARRAY_TASK_COUNT=" +
               std::to_string(*given) + ", but " + std::to_string(*count) +
               " tasks from SLURM_ARRAY_TASK_MIN to SLURM_ARRAY_TASK_MAX): submit it with "
               "--array=FIRST-LAST, or give --shard K/N");
      return std::nullopt;
    }
    count = given;
  }
  if (!count) {
    env.fail("neither SLURM_ARRAY_TASK_COUNT nor SLURM_ARRAY_TASK_MAX is set" + why);
    return std::nullopt;
  }
  // ID < MIN is tested first to keep the subtraction from wrapping. The last test also refuses a
  // COUNT of 0, since no position is below it.
  if (*id < *min || (*id - *min) % step != 0 || (*id - *min) / step >= *count) {
    env.fail("SLURM_ARRAY_TASK_ID=" + std::to_string(*id) + " is no task of the array of " +
             std::to_string(*count) + " from SLURM_ARRAY_TASK_MIN=" + std::to_string(*min) +
             " in steps of " + std::to_string(step));
    return std::nullopt;
  }
  // The count can reach 2^32 (MIN=0, MAX=2^32 - 1), which 32 bits cannot hold, so the bound comes
  // before the casts.
  if (*count > kMaxShards) {
    env.fail("a Slurm job array of " + std::to_string(*count) + " tasks is more than " +
             std::to_string(kMaxShards) + " shards");
    return std::nullopt;
  }
  return Shard{static_cast<std::uint32_t>((*id - *min) / step + 1),
               static_cast<std::uint32_t>(*count)};
}

// Kubernetes numbers an Indexed Job's pods from 0, GNU parallel its jobs from
// 1; neither tells the count in a variable of its own, so TESTER_SHARDS does.
std::optional<Shard> from_index(const EnvironmentReader& env, const std::string& variable,
                                std::uint64_t first, const std::string& who) {
  const std::string count_name(kShardCountVariable);
  const auto index = env.number(variable, "");
  if (!index) return std::nullopt;
  const auto count = env.number(count_name, " (" + variable + " is set by " + who +
                                                ", which does not tell the number of shards: set " +
                                                count_name + " to it)");
  if (!count) return std::nullopt;
  // A count of 0 gets its own message here; past this point the index test can assume at least one
  // shard.
  if (*count == 0 || *count > kMaxShards) {
    env.fail(count_name + " is " + std::to_string(*count) + ", not from 1 to " +
             std::to_string(kMaxShards));
    return std::nullopt;
  }
  // The comparison with first guards the subtraction: PARALLEL_SEQ=0 with first 1 would otherwise
  // wrap to a huge number.
  if (*index < first || *index - first >= *count) {
    env.fail(variable + "=" + std::to_string(*index) + " is out of the " + std::to_string(*count) +
             " shards of " + count_name + " (" + who + " counts from " + std::to_string(first) +
             ")");
    return std::nullopt;
  }
  // Rebases to 1: of 4 shards, JOB_COMPLETION_INDEX=0 gives 0 - 0 + 1 = 1, and PARALLEL_SEQ=4
  // gives 4 - 1 + 1 = 4.
  return Shard{static_cast<std::uint32_t>(*index - first + 1), static_cast<std::uint32_t>(*count)};
}

// Backslashes and line ends are escaped, and so is "=" in names, so that no two
// identities write the same text.
void add_escaped(std::string& text, std::string_view part, bool escape_equals) {
  for (const char c : part) {
    // The first unescaped "=" ends the name, so a value may hold it as it is: name "a=b" with
    // value "c" writes a\=b=c, while "a" with "b=c" writes a=b=c.
    if (c == '\\' || (escape_equals && c == '=')) {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      // A raw line end inside a value would look like the start of another field.
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
}

void add_field(std::string& text, std::string_view name, std::string_view value) {
  add_escaped(text, name, true);
  text += '=';
  add_escaped(text, value, false);
  text += '\n';
}

}  // namespace

Environment process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = getenv(name.c_str());
    if (!value) return std::nullopt;
    // The copy is needed because getenv's buffer can change when the environment is modified
    // later.
    return std::string(value);
  };
}

std::optional<Shard> parse_shard(std::string_view text, const Environment& environment,
                                 std::string* error) {
  if (text == "auto") return shard_from_environment(environment, error);
  const std::size_t slash = text.find('/');
  const auto bad = [&](const std::string& why) {
    *error = "--shard is '" + std::string(text) + "', " + why;
    return std::nullopt;
  };
  if (slash == std::string_view::npos) return bad("not K/N nor auto");
  // A number too large for a count still says which bound it passes.
  const auto index = whole_number(text.substr(0, slash));
  // Splitting at the first slash refuses "1/2/3", whose count part "2/3" is not all digits; "/4"
  // fails on its empty index.
  const auto count = whole_number(text.substr(slash + 1));
  if (!index || !count) return bad("not K/N with whole numbers K and N");
  // N is checked before K, so "3/0" is reported for its zero count and not for K being out of
  // range.
  if (*count == 0) return bad("but there is no test of 0 shards");
  if (*count > kMaxShards) return bad("more than " + std::to_string(kMaxShards) + " shards");
  if (*index == 0 || *index > *count) return bad("but K counts from 1 to N");
  return Shard{static_cast<std::uint32_t>(*index), static_cast<std::uint32_t>(*count)};
}

std::optional<Shard> shard_from_environment(const Environment& environment, std::string* error) {
  const EnvironmentReader env(environment, error);
  struct Scheduler {
    std::string variable;
    std::string name;
  };
  // The dispatch at the end compares addresses with positions 0 and 1 and takes anything else as
  // GNU parallel, so a new or moved entry needs a matching change there.
  const std::vector<Scheduler> schedulers = {
      {"SLURM_ARRAY_TASK_ID", "a Slurm job array"},
      {"JOB_COMPLETION_INDEX", "a Kubernetes Indexed Job"},
      {"PARALLEL_SEQ", "GNU parallel"},
  };
  std::vector<const Scheduler*> found;
  for (const Scheduler& scheduler : schedulers) {
    if (env.has(scheduler.variable)) found.push_back(&scheduler);
  }
  if (found.empty()) {
    env.fail(
        "found no scheduler's task number (SLURM_ARRAY_TASK_ID of a Slurm job array, "
        "JOB_COMPLETION_INDEX of a Kubernetes Indexed Job, PARALLEL_SEQ of GNU parallel): "
        "give --shard K/N");
    return std::nullopt;
  }
  // Exactly one scheduler may be present; if all three are, the message names the first two in
  // list order.
  if (found.size() > 1) {
    env.fail("both " + found[0]->variable + " (" + found[0]->name + ") and " + found[1]->variable +
             " (" + found[1]->name + ") are set, so the shard is not clear: give --shard K/N");
    return std::nullopt;
  }
  if (found[0] == &schedulers[0]) return from_slurm(env);
  if (found[0] == &schedulers[1]) return from_index(env, found[0]->variable, 0, "Kubernetes");
  return from_index(env, found[0]->variable, 1, "GNU parallel");
}

std::string shard_name(Shard shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Counts from 0, unlike shard_name: shard 1 of 4 is "0/4". An index of 0 would wrap in the
// subtraction.
std::string guide_share(Shard shard) {
  return std::to_string(shard.index - 1) + "/" + std::to_string(shard.count);
}

std::int32_t shard_seed(std::int32_t test_seed, Shard shard) {
  if (shard.count == 1) return test_seed;
  // SplitMix64's finaliser over the test's seed (as 32 unsigned bits) and K:
  // neighbouring seeds and neighbouring shards give unrelated seeds. The low
  // 31 bits keep the seed positive, as a user would type it.
  std::uint64_t z = (std::uint64_t{static_cast<std::uint32_t>(test_seed)} << 32) | shard.index;
  z += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  const auto seed = static_cast<std::int32_t>(z & 0x7FFFFFFFu);
  // Zero is moved to 1, so the result lies between 1 and 2^31 - 1.
  return seed == 0 ? 1 : seed;
}

std::int64_t shard_steps(std::int64_t total, Shard shard) {
  const auto count = static_cast<std::int64_t>(shard.count);
  // The remainder goes one step each to the lowest indexes, so the shares add up to the total: 10
  // steps over 4 shards give 3, 3, 2 and 2.
  return total / count + (static_cast<std::int64_t>(shard.index) <= total % count ? 1 : 0);
}

// Returns a message when the budget is too small and nothing when it is fine. With 3 steps for 4
// shards, shard_steps would give the fourth 0. The signed comparison refuses a negative total too.
std::optional<std::string> check_shard_budget(std::int64_t total, std::uint32_t count) {
  if (total >= static_cast<std::int64_t>(count)) return std::nullopt;
  return "a budget of " + std::to_string(total) + " steps leaves some of the " +
         std::to_string(count) + " shards without a step: give at least one step a shard";
}

std::string shard_path(const std::string& path, Shard shard) {
  if (shard.count == 1) return path;
  const std::string suffix =
      ".shard-" + std::to_string(shard.index) + "-of-" + std::to_string(shard.count);
  const std::size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  // The suffix goes before the last dot: "out/log.txt" for shard 2 of 8 becomes
  // "out/log.shard-2-of-8.txt". In "runs.d/log" the dot lies before the name, so the suffix is
  // appended.
  const std::size_t dot = path.rfind('.');
  // A dot that starts the name (".hidden") or lies in a folder's name is no
  // extension.
  if (dot == std::string::npos || dot <= name) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

// Field names, their order and the escaping are all part of the hashed text, so changing one of
// them changes the digests of existing tests.
std::string test_identity_digest(const TestIdentity& identity) {
  std::string text;
  add_field(text, "inputs", identity.inputs);
  add_field(text, "outputs", identity.outputs);
  add_field(text, "suspension", identity.suspension);
  add_field(text, "strategy", identity.strategy);
  add_field(text, "guidance", identity.guidance);
  add_field(text, "primer_sha256", identity.primer_sha256);
  add_field(text, "model_sha256", identity.model_sha256);
  add_field(text, "seed", std::to_string(identity.seed));
  add_field(text, "steps", std::to_string(identity.steps));
  add_field(text, "shards", std::to_string(identity.shards));
  std::vector<std::pair<std::string, std::string>> more = identity.more;
  // Sorting a copy by name, then value, makes the digest independent of the order in which the
  // extra pairs were added.
  std::sort(more.begin(), more.end());
  // The prefix keeps an extra pair named "seed" apart from the seed field above.
  for (const auto& [name, value] : more) add_field(text, "more." + name, value);
  return "sha256:" + sha256_of_text(text);
}

}  // namespace tester
