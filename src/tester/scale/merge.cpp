#include "tester/scale/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/command_line.h"
#include "base/files.h"
#include "base/format.h"
#include "base/printable.h"
#include "base/text.h"

namespace tester {
namespace {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;
constexpr int kExitIncomplete = 2;

// What is wrong with one summary: the file is named and left out, the rest is
// merged.
class SummaryFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const Json& member(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) throw SummaryFault(std::string("it has no \"") + name + "\"");
  return *found;
}

std::int64_t whole_number(const Json& value, const std::string& what) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0) return value.get<std::int64_t>();
  }
  throw SummaryFault(what + " is " + value.dump() + ", not a whole number");
}

std::int64_t count_member(const Json& object, const char* name) {
  return whole_number(member(object, name), std::string("\"") + name + "\"");
}

std::int32_t seed_member(const Json& object, const char* name) {
  const Json& value = member(object, name);
  const bool fits = value.is_number_unsigned()  ? value.get<std::uint64_t>() <= INT32_MAX
                    : value.is_number_integer() ? value.get<std::int64_t>() >= INT32_MIN &&
                                                      value.get<std::int64_t>() <= INT32_MAX
                                                : false;
  if (fits && value.get<std::int64_t>() != 0)
    return static_cast<std::int32_t>(value.get<std::int64_t>());
  throw SummaryFault(std::string("\"") + name + "\" is " + value.dump() +
                     ", not a non-zero 32-bit seed");
}

std::string text_member(const Json& value, const std::string& what) {
  const std::optional<std::string> text = text_from_json(value);
  if (!text) throw SummaryFault(what + " is " + value.dump() + ", not a text");
  return *text;
}

// [covered, total] with a total of null when the model does not know it.
ItemCount coverage_member(const Json& coverage, const char* name) {
  const Json& pair = member(coverage, name);
  const std::string what = std::string("\"coverage\".\"") + name + "\"";
  if (!pair.is_array() || pair.size() != 2)
    throw SummaryFault(what + " is " + pair.dump() + ", not [covered, total]");
  ItemCount count;
  count.covered = whole_number(pair[0], what);
  if (!pair[1].is_null()) count.total = whole_number(pair[1], what);
  if (count.total && count.covered > *count.total)
    throw SummaryFault(what + " covers more than its total");
  return count;
}

std::vector<std::int64_t> ids_member(const Json& covered, const char* name,
                                     std::optional<std::int64_t> total) {
  const Json& list = member(covered, name);
  const std::string what = std::string("\"covered\".\"") + name + "\"";
  if (!list.is_array()) throw SummaryFault(what + " is no list of ids");
  std::vector<std::int64_t> ids;
  ids.reserve(list.size());
  for (const Json& id : list) {
    ids.push_back(whole_number(id, "an id in " + what));
    if (total && ids.back() >= *total) {
      throw SummaryFault("the id " + std::to_string(ids.back()) + " in " + what +
                         " is not below the total " + std::to_string(*total));
    }
  }
  return ids;
}

// A list of {"kind", "event"}; empty when the summary has none.
std::vector<SummaryStep> steps_member(const Json& object, const char* name) {
  std::vector<SummaryStep> steps;
  const auto found = object.find(name);
  if (found == object.end()) return steps;
  const std::string what = std::string("\"") + name + "\"";
  if (!found->is_array()) throw SummaryFault(what + " is no list");
  for (const Json& step : *found) {
    if (!step.is_object()) throw SummaryFault("an item of " + what + " is no object");
    steps.push_back({text_member(member(step, "kind"), "a \"kind\" in " + what),
                     text_member(member(step, "event"), "an \"event\" in " + what)});
  }
  return steps;
}

// One shard's summary, with the coverage that is merged by ids.
struct ReadSummary {
  ShardResult result;
  std::string test;
  std::int32_t test_seed = 0;
  ItemCount states;
  ItemCount transitions;
  std::vector<std::int64_t> covered_states;
  std::vector<std::int64_t> covered_transitions;
  Json json;  // as read, to tell a summary given twice from a different one
};

// A shard runs with a seed mixed from the test's seed and K (shard_seed): any
// other seed was not given by this test, or the summary was changed since.
void check_shard_seed(const ReadSummary& summary) {
  const std::int32_t expected = shard_seed(summary.test_seed, summary.result.shard);
  if (summary.result.seed == expected) return;
  throw SummaryFault("\"seed\" is " + std::to_string(summary.result.seed) + ", but shard " +
                     shard_name(summary.result.shard) + " of the test with seed " +
                     std::to_string(summary.test_seed) + " runs with seed " +
                     std::to_string(expected));
}

ReadSummary read_summary(const std::string& name, const std::string& text) {
  ReadSummary summary;
  summary.result.file = name;
  try {
    summary.json = Json::parse(text);
  } catch (const Json::exception& error) {
    // A syntax error, or a number out of range (1e400).
    throw SummaryFault(std::string("it is no JSON: ") + error.what());
  }
  const Json& json = summary.json;
  if (!json.is_object()) throw SummaryFault("it is no JSON object");
  if (!json.contains("test") || !json.contains("shard")) {
    throw SummaryFault(
        "it has no \"test\" and \"shard\": it is not the summary of a shard (tester --shard)");
  }
  summary.test = text_member(member(json, "test"), "\"test\"");
  if (json.contains("name")) summary.result.name = text_member(member(json, "name"), "\"name\"");
  summary.test_seed = seed_member(json, "test_seed");
  const Json& shard = member(json, "shard");
  if (!shard.is_array() || shard.size() != 2)
    throw SummaryFault("\"shard\" is " + shard.dump() + ", not [K, N]");
  const std::int64_t index = whole_number(shard[0], "\"shard\"");
  const std::int64_t count = whole_number(shard[1], "\"shard\"");
  if (index < 1 || index > count || count > kMaxShards) {
    throw SummaryFault("\"shard\" is " + shard.dump() +
                       ", not [K, N] with 1 <= K <= N <= " + std::to_string(kMaxShards));
  }
  ShardResult& result = summary.result;
  result.shard = {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(count)};
  result.seed = seed_member(json, "seed");
  result.verdict = text_member(member(json, "verdict"), "\"verdict\"");
  if (result.verdict != "pass" && result.verdict != "fail" && result.verdict != "error" &&
      result.verdict != "interrupted") {
    throw SummaryFault("\"verdict\" is \"" + result.verdict +
                       "\", not pass, fail, error or interrupted");
  }
  const Json& finished = member(json, "finished");
  if (!finished.is_boolean()) throw SummaryFault("\"finished\" is not true or false");
  // Only a verdict is an end: an error or an interruption never finished.
  result.finished = finished.get<bool>() && (result.verdict == "pass" || result.verdict == "fail");
  result.runs = count_member(json, "runs");
  result.steps = count_member(json, "steps");
  result.inputs = count_member(json, "inputs");
  const Json& coverage = member(json, "coverage");
  if (!coverage.is_object()) throw SummaryFault("\"coverage\" is no object");
  summary.states = coverage_member(coverage, "states");
  summary.transitions = coverage_member(coverage, "transitions");
  const Json& covered = member(json, "covered");
  if (!covered.is_object()) throw SummaryFault("\"covered\" is no object");
  summary.covered_states = ids_member(covered, "states", summary.states.total);
  summary.covered_transitions = ids_member(covered, "transitions", summary.transitions.total);
  summary.result.covered_states = summary.covered_states;
  summary.result.covered_transitions = summary.covered_transitions;
  result.trace = steps_member(json, "trace");
  result.allowed = steps_member(json, "allowed");
  if (json.contains("message")) result.message = text_member(json["message"], "\"message\"");
  if (json.contains("command")) {
    const Json& command = json["command"];
    if (!command.is_array()) throw SummaryFault("\"command\" is no list of words");
    for (const Json& word : command) result.command.push_back(text_member(word, "\"command\""));
  }
  if (json.contains("seconds")) {
    const Json& seconds = json["seconds"];
    if (!seconds.is_number() || seconds.get<double>() < 0)
      throw SummaryFault("\"seconds\" is " + seconds.dump() + ", not a duration");
    result.seconds = seconds.get<double>();
  }
  check_shard_seed(summary);
  return summary;
}

// The shards of one test serve one model: two that give it different numbers
// of states or transitions are not of one test, or one of them was changed.
// A shard that did not know a total takes the one another gives, and no id it
// covered may lie beyond it.
void check_totals(const std::vector<ReadSummary>& summaries) {
  struct Items {
    const char* name;
    ItemCount ReadSummary::*count;
    std::vector<std::int64_t> ReadSummary::*ids;
  };
  for (const Items items :
       {Items{"states", &ReadSummary::states, &ReadSummary::covered_states},
        Items{"transitions", &ReadSummary::transitions, &ReadSummary::covered_transitions}}) {
    const ReadSummary* known = nullptr;
    for (const ReadSummary& summary : summaries) {
      const std::optional<std::int64_t> total = (summary.*items.count).total;
      if (!total) continue;
      if (known && *(known->*items.count).total != *total) {
        throw MergeError(known->result.file + " and " + summary.result.file +
                         " give the model different numbers of " + items.name + " (" +
                         std::to_string(*(known->*items.count).total) + " and " +
                         std::to_string(*total) +
                         "): they are not summaries of one test, or one of them was changed");
      }
      known = &summary;
    }
    if (!known) continue;
    const std::int64_t total = *(known->*items.count).total;
    for (const ReadSummary& summary : summaries) {
      const std::vector<std::int64_t>& ids = summary.*items.ids;
      const auto beyond =
          std::find_if(ids.begin(), ids.end(), [total](std::int64_t id) { return id >= total; });
      if (beyond == ids.end()) continue;
      throw MergeError(summary.result.file + " covers the id " + std::to_string(*beyond) +
                       " of \"" + items.name + "\", but " + known->result.file +
                       " gives the model " + std::to_string(total) + " " + items.name +
                       ": they are not summaries of one test, or one of them was changed");
    }
  }
}

// The summary the others are checked against: a finished one knows its
// test for certain.
const ReadSummary& reference_summary(const std::vector<ReadSummary>& summaries) {
  for (const ReadSummary& summary : summaries)
    if (summary.result.finished) return summary;
  return summaries.front();
}

// A shard that stopped with an error before it could read primer or the
// model names a test whose identity lacks their digests: with the test's seed
// and N it is still a shard of this test that did not finish, never a reason
// to refuse the others. (Taken so, a summary can only make the verdict
// incomplete.)
bool stopped_before_its_test(const ReadSummary& summary, const ReadSummary& reference) {
  return summary.test != reference.test && !summary.result.finished &&
         summary.result.verdict == "error" && summary.test_seed == reference.test_seed &&
         summary.result.shard.count == reference.result.shard.count;
}

// A count of all shards: each shard's count added, refused where the sum
// would not fit (no shard takes that many steps; the summary is wrong).
std::int64_t added(std::int64_t sum, std::int64_t more, const char* what,
                   const ShardResult& shard) {
  std::int64_t result = 0;
  if (!__builtin_add_overflow(sum, more, &result)) return result;
  throw MergeError("the \"" + std::string(what) + "\" of the shards add up to more than " +
                   std::to_string(std::numeric_limits<std::int64_t>::max()) + " (" + shard.file +
                   " gives " + std::to_string(more) + "): a summary's count is wrong");
}

std::string short_test(const std::string& test) {
  return test.size() > 19 ? test.substr(0, 19) + "..." : test;
}

// A total the shards agree on; a model they explored further may know it where
// another did not yet, never two different ones.
std::optional<std::int64_t> joined_total(std::optional<std::int64_t> a,
                                         std::optional<std::int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

void add_ids(std::vector<std::int64_t>& into, const std::vector<std::int64_t>& ids) {
  into.insert(into.end(), ids.begin(), ids.end());
}

void make_union(std::vector<std::int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::string shard_list(const std::vector<std::uint32_t>& indexes, std::uint32_t count) {
  std::string text;
  for (const std::uint32_t index : indexes)
    text += (text.empty() ? "" : ", ") + shard_name({index, count});
  return text;
}

// Shards missing one after another: more than a few in a row are named as
// one stretch, so that what a merge prints and writes grows with the summaries
// it was given, not with the N a summary claims.
constexpr std::uint32_t kListedInARow = 3;

// The last of a stretch of missing shards, the next merged shard being `next`
// (none: to the end).
std::uint32_t last_missing(const MergedResult& result, std::size_t next) {
  return next < result.merged.size() ? result.merged[next].shard.index - 1 : result.shards;
}

std::string stretch_name(std::uint32_t first, std::uint32_t last, std::uint32_t count) {
  return shard_name({first, count}) + " to " + shard_name({last, count});
}

// The missing shards, each, or a stretch of more than kListedInARow as one.
std::string missing_list(const std::vector<std::uint32_t>& indexes, std::uint32_t count) {
  std::string text;
  for (std::size_t i = 0; i < indexes.size();) {
    std::size_t end = i + 1;
    while (end < indexes.size() && indexes[end] == indexes[end - 1] + 1) ++end;
    text += text.empty() ? "" : ", ";
    if (end - i > kListedInARow) {
      text += stretch_name(indexes[i], indexes[end - 1], count);
    } else {
      std::vector<std::uint32_t> few(indexes.begin() + static_cast<std::ptrdiff_t>(i),
                                     indexes.begin() + static_cast<std::ptrdiff_t>(end));
      text += shard_list(few, count);
    }
    i = end;
  }
  return text;
}

std::string coverage_text(const MergedResult& result) {
  std::string text = "transitions " + std::to_string(result.transitions.covered);
  if (result.transitions.total) {
    text += "/" + std::to_string(*result.transitions.total);
    const std::string share =
        report::percent(result.transitions.covered, *result.transitions.total);
    if (!share.empty()) text += " (" + share + ")";
  }
  text += ", states " + std::to_string(result.states.covered);
  if (result.states.total) text += "/" + std::to_string(*result.states.total);
  return text;
}

std::string verdict_line(const MergedResult& result) {
  const std::string totals =
      std::to_string(result.steps) + " steps in " + std::to_string(result.runs) + " runs of " +
      (result.merged.size() == result.shards
           ? std::to_string(result.shards)
           : std::to_string(result.merged.size()) + " of " + std::to_string(result.shards)) +
      " shards, seed " + std::to_string(result.seed) + "; " + coverage_text(result);
  if (result.verdict == "pass") return "PASS after " + totals;
  std::string line;
  if (result.verdict == "fail") {
    std::vector<std::uint32_t> failed;
    for (const std::size_t failure : result.failures)
      failed.push_back(result.merged[failure].shard.index);
    line = "FAIL in shard" + std::string(failed.size() > 1 ? "s " : " ") +
           shard_list(failed, result.shards) + " after " + totals;
  } else {
    line = "INCOMPLETE after " + totals;
  }
  if (!result.missing.empty()) line += "; missing: " + missing_list(result.missing, result.shards);
  if (!result.unfinished.empty())
    line += "; did not finish: " + shard_list(result.unfinished, result.shards);
  if (!result.unreadable.empty())
    line += "; not read: " + std::to_string(result.unreadable.size()) + " summaries";
  return line;
}

// An event as the tester's trace shows it: as it is, unless it holds bytes a
// terminal would not show as they are.
std::string shown_event(const std::string& event) {
  const std::string quoted = quote(event);
  return quoted == "\"" + event + "\"" ? event : quoted;
}

std::string runs_text(std::int64_t runs) {
  return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

std::string shard_line(const ShardResult& shard) {
  std::string line = "shard " + shard_name(shard.shard) + "  seed " + std::to_string(shard.seed) +
                     "  " + shard.verdict + (shard.finished ? "" : " (did not finish)") + ", " +
                     std::to_string(shard.steps) + " steps in " + runs_text(shard.runs);
  if (!shard.message.empty()) line += ": " + shard.message;
  return line;
}

report::StepKind step_kind(const std::string& kind) {
  if (kind == "input") return report::StepKind::Input;
  if (kind == "quiescence") return report::StepKind::Quiescence;
  return report::StepKind::Output;
}

report::Verdict report_verdict(const ShardResult& shard) {
  if (shard.verdict == "fail") return report::Verdict::Fail;
  if (shard.verdict == "pass" && shard.finished) return report::Verdict::Pass;
  return report::Verdict::Error;
}

Json trace_json(const std::vector<SummaryStep>& trace) {
  Json steps = Json::array();
  for (const SummaryStep& step : trace)
    steps.push_back({{"kind", text_to_json(step.kind)}, {"event", text_to_json(step.event)}});
  return steps;
}

Json shard_json(const ShardResult& shard) {
  return Json::array({shard.shard.index, shard.shard.count});
}

// A summary is one JSON object of a few lines per covered id: a file larger
// than this is no summary, and reading it whole would only fill memory.
constexpr std::uintmax_t kMaxSummaryBytes = std::uintmax_t{64} << 20;

std::optional<std::string> read_file(const std::string& path, std::string* error) {
  // Opened without waiting, so that a pipe is refused rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode)
                 ? "it is a directory: give the summaries in it (" + path + "/*.json)"
                 : "it is not a regular file";
    close(fd);
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxSummaryBytes) {
    *error = "it is larger than " + std::to_string(kMaxSummaryBytes >> 20) +
             " MiB: too large for a summary";
    close(fd);
    return std::nullopt;
  }
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > kMaxSummaryBytes) {
      *error = "it is larger than " + std::to_string(kMaxSummaryBytes >> 20) +
               " MiB: too large for a summary";
      close(fd);
      return std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// Writes the whole file or nothing: a reader never sees half of it.
bool write_file(const std::string& path, const std::string& content, std::ostream& err) {
  if (const std::optional<std::string> error = files::write_whole_file(path, content)) {
    err << "tester merge: cannot write " << path << ": " << *error << "\n";
    return false;
  }
  return true;
}

std::string merge_usage(std::string_view program) {
  return "usage: " + std::string(program) +
         " merge SUMMARY... [--summary FILE] [--report FILE.html] [--junit FILE]\n"
         "       [--name NAME]\n"
         "Joins the summaries of the shards of one test (tester --shard K/N --summary FILE)\n"
         "into one verdict and one coverage.\n"
         "  --summary FILE   write the merged summary (one JSON object)\n"
         "  --report FILE    write an HTML report\n"
         "  --junit FILE     write a JUnit XML file, one test case a shard\n"
         "  --name NAME      the test's name in the report and the JUnit file (default: the\n"
         "                   one the summaries give)\n"
         "  -h, --help       print this help\n"
         "Exit status: 0 pass, 1 fail, 2 incomplete (a shard missing or unfinished) or an "
         "error.\n";
}

// The summaries that can be read; the others are named in the result.
std::vector<ReadSummary> read_summaries(const std::vector<SummaryFile>& files,
                                        MergedResult& result) {
  std::vector<ReadSummary> summaries;
  for (const SummaryFile& file : files) {
    if (!file.text) {
      result.unreadable.emplace_back(file.name, "cannot read it: " + file.read_error);
      continue;
    }
    try {
      summaries.push_back(read_summary(file.name, *file.text));
    } catch (const SummaryFault& fault) {
      result.unreadable.emplace_back(file.name, fault.what());
    }
  }
  if (summaries.empty()) {
    std::string message =
        files.empty() ? "give the summaries of the shards to merge" : "no summary could be read";
    for (const auto& [name, why] : result.unreadable) message += "\n  " + name + ": " + why;
    throw MergeError(message);
  }
  return summaries;
}

// The test the summaries are of: all of one test, or none merged.
void take_test(const std::vector<ReadSummary>& summaries, MergedResult& result) {
  const ReadSummary& first = reference_summary(summaries);
  result.test = first.test;
  result.seed = first.test_seed;
  result.shards = first.result.shard.count;
  for (const ReadSummary& summary : summaries) {
    if (stopped_before_its_test(summary, first)) {
      result.notes.push_back(summary.result.file + " did not finish and names another test (" +
                             short_test(summary.test) +
                             "), as a shard does that stops before it can read primer or the "
                             "model: taken as shard " +
                             shard_name(summary.result.shard) + " not finished");
      continue;
    }
    if (summary.test != first.test || summary.result.shard.count != result.shards ||
        summary.test_seed != first.test_seed) {
      throw MergeError(first.result.file + " and " + summary.result.file +
                       " are summaries of different tests (" + short_test(first.test) + ", " +
                       std::to_string(result.shards) + " shards, seed " +
                       std::to_string(first.test_seed) + "; " + short_test(summary.test) + ", " +
                       std::to_string(summary.result.shard.count) + " shards, seed " +
                       std::to_string(summary.test_seed) +
                       "): merge the shards of one test at a time");
    }
  }
}

// One summary a shard: the same one given twice counts once, and a finished
// run of a shard replaces one that did not finish (a task that was run again).
std::map<std::uint32_t, const ReadSummary*> one_per_shard(const std::vector<ReadSummary>& summaries,
                                                          MergedResult& result) {
  std::map<std::uint32_t, const ReadSummary*> by_shard;
  for (const ReadSummary& summary : summaries) {
    const auto [place, fresh] = by_shard.emplace(summary.result.shard.index, &summary);
    if (fresh) continue;
    const ReadSummary& kept = *place->second;
    const std::string shard = "shard " + shard_name(summary.result.shard);
    if (kept.json == summary.json) {
      result.notes.push_back(summary.result.file + " repeats " + kept.result.file + " (" + shard +
                             "): counted once");
    } else if (kept.result.finished != summary.result.finished) {
      const ReadSummary& done = kept.result.finished ? kept : summary;
      const ReadSummary& not_done = kept.result.finished ? summary : kept;
      result.notes.push_back(done.result.file + " replaces " + not_done.result.file + " (" + shard +
                             "), which did not finish");
      place->second = &done;
    } else {
      throw MergeError(kept.result.file + " and " + summary.result.file +
                       " hold different results for " + shard +
                       ": keep the summary of one run of each shard");
    }
  }
  return by_shard;
}

// The shards' counts added up, their coverage joined; the shards missing,
// failed or unfinished named.
void add_shards(const std::map<std::uint32_t, const ReadSummary*>& by_shard, MergedResult& result) {
  for (std::uint32_t index = 1; index <= result.shards; ++index) {
    const auto found = by_shard.find(index);
    if (found == by_shard.end()) {
      result.missing.push_back(index);
      continue;
    }
    const ReadSummary& summary = *found->second;
    result.merged.push_back(summary.result);
    result.runs = added(result.runs, summary.result.runs, "runs", summary.result);
    result.steps = added(result.steps, summary.result.steps, "steps", summary.result);
    result.inputs = added(result.inputs, summary.result.inputs, "inputs", summary.result);
    result.states.total = joined_total(result.states.total, summary.states.total);
    result.transitions.total = joined_total(result.transitions.total, summary.transitions.total);
    add_ids(result.covered_states, summary.covered_states);
    add_ids(result.covered_transitions, summary.covered_transitions);
    if (summary.result.verdict == "fail") {
      result.failures.push_back(result.merged.size() - 1);
    } else if (!summary.result.finished) {
      result.unfinished.push_back(index);
    }
  }
  make_union(result.covered_states);
  make_union(result.covered_transitions);
  result.states.covered = static_cast<std::int64_t>(result.covered_states.size());
  result.transitions.covered = static_cast<std::int64_t>(result.covered_transitions.size());
}

// The verdict, and the failures in the order they are shown.
void judge(MergedResult& result) {
  // The shortest failing trace first: it is the quickest to understand. A
  // failure without a trace goes last.
  std::stable_sort(result.failures.begin(), result.failures.end(),
                   [&result](std::size_t a, std::size_t b) {
                     const ShardResult& x = result.merged[a];
                     const ShardResult& y = result.merged[b];
                     if (x.trace.empty() != y.trace.empty()) return y.trace.empty();
                     return x.trace.size() < y.trace.size();
                   });

  if (!result.failures.empty()) {
    result.verdict = "fail";
  } else if (!result.missing.empty() || !result.unfinished.empty() || !result.unreadable.empty()) {
    result.verdict = "incomplete";
  } else {
    result.verdict = "pass";
  }
}

}  // namespace

MergedResult merge_summaries(const std::vector<SummaryFile>& files) {
  MergedResult result;
  const std::vector<ReadSummary> summaries = read_summaries(files, result);
  take_test(summaries, result);
  check_totals(summaries);
  add_shards(one_per_shard(summaries, result), result);
  judge(result);
  return result;
}

int merge_exit_status(const MergedResult& result) {
  if (result.verdict == "pass") return kExitPass;
  if (result.verdict == "fail") return kExitFail;
  return kExitIncomplete;
}

Json merged_summary_json(const MergedResult& result) {
  Json json;
  json["verdict"] = result.verdict;
  json["seed"] = result.seed;
  json["runs"] = result.runs;
  json["steps"] = result.steps;
  json["inputs"] = result.inputs;
  const auto pair = [](const ItemCount& count) {
    return Json::array({count.covered, count.total ? Json(*count.total) : Json(nullptr)});
  };
  json["coverage"] = {{"states", pair(result.states)}, {"transitions", pair(result.transitions)}};
  if (!result.failures.empty()) {
    const ShardResult& shortest = result.merged[result.failures[0]];
    json["trace"] = trace_json(shortest.trace);
    if (!shortest.allowed.empty()) json["allowed"] = trace_json(shortest.allowed);
  }
  json["test"] = result.test;
  if (!result.name.empty()) json["name"] = text_to_json(result.name);
  json["shards"] = result.shards;
  Json merged = Json::array();
  for (const ShardResult& shard : result.merged) {
    Json entry = {{"shard", shard_json(shard)}, {"file", text_to_json(shard.file)},
                  {"seed", shard.seed},         {"verdict", shard.verdict},
                  {"finished", shard.finished}, {"runs", shard.runs},
                  {"steps", shard.steps},       {"inputs", shard.inputs}};
    if (shard.seconds) entry["seconds"] = *shard.seconds;
    merged.push_back(std::move(entry));
  }
  json["merged"] = std::move(merged);
  json["missing"] = result.missing;
  json["unfinished"] = result.unfinished;
  Json unreadable = Json::array();
  for (const auto& [file, why] : result.unreadable)
    unreadable.push_back({{"file", text_to_json(file)}, {"error", text_to_json(why)}});
  json["unreadable"] = std::move(unreadable);
  Json failures = Json::array();
  for (const std::size_t index : result.failures) {
    const ShardResult& shard = result.merged[index];
    Json failure = {{"shard", shard_json(shard)}, {"seed", shard.seed}};
    if (!shard.message.empty()) failure["message"] = text_to_json(shard.message);
    failure["trace"] = trace_json(shard.trace);
    if (!shard.allowed.empty()) failure["allowed"] = trace_json(shard.allowed);
    if (!shard.command.empty()) {
      Json command = Json::array();
      for (const std::string& word : shard.command) command.push_back(text_to_json(word));
      failure["command"] = std::move(command);
    }
    failures.push_back(std::move(failure));
  }
  json["failures"] = std::move(failures);
  json["covered"] = {{"states", result.covered_states},
                     {"transitions", result.covered_transitions}};
  return json;
}

void print_merged(std::ostream& out, const MergedResult& result) {
  out << "tester merge: test " << short_test(result.test) << ", seed " << result.seed << ", "
      << result.shards << " shards\n";
  for (const std::string& note : result.notes) out << "  note: " << note << "\n";
  std::size_t next = 0;
  for (std::uint32_t index = 1; index <= result.shards; ++index) {
    if (next < result.merged.size() && result.merged[next].shard.index == index) {
      // A shard's message comes from a file: no control byte of it reaches the terminal.
      out << "  " << escaped(shard_line(result.merged[next++])) << "\n";
    } else if (const std::uint32_t last = last_missing(result, next);
               last - index >= kListedInARow) {
      out << "  shards " << stretch_name(index, last, result.shards) << "  missing: no summary\n";
      index = last;
    } else {
      out << "  shard " << shard_name({index, result.shards}) << "  missing: no summary\n";
    }
  }
  for (const auto& [file, why] : result.unreadable)
    out << "  not read: " << escaped(file) << ": " << escaped(why) << "\n";
  out << verdict_line(result) << "\n";
  if (result.failures.empty()) return;
  const ShardResult& shortest = result.merged[result.failures[0]];
  out << "Trace (shard " << shard_name(shortest.shard) << ", seed " << shortest.seed << "):\n";
  for (std::size_t i = 0; i < shortest.trace.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%6zu", i + 1);
    std::string kind = shortest.trace[i].kind;
    kind.resize(std::max<std::size_t>(kind.size(), 10), ' ');
    out << number << "  " << kind << "  " << shown_event(shortest.trace[i].event)
        << (i + 1 == shortest.trace.size() ? "  <- not allowed" : "") << "\n";
  }
  if (!shortest.allowed.empty()) {
    out << "Allowed there:";
    for (std::size_t i = 0; i < shortest.allowed.size(); ++i) {
      const SummaryStep& allowed = shortest.allowed[i];
      out << (i == 0 ? " " : ", ")
          << (allowed.kind == "quiescence" ? "quiescence (" + shown_event(allowed.event) + ")"
                                           : shown_event(allowed.event));
    }
    out << "\n";
  }
  if (!shortest.command.empty())
    out << "To repeat this shard: " << escaped(shell_command(shortest.command)) << "\n";
}

namespace {

// The shards ran side by side, so there is no one order of their steps: the
// union grows as each shard's steps are added to those before it, in shard
// order, from nothing covered at step 0 to the whole union at the last step.
report::Coverage union_over_steps(const MergedResult& result) {
  report::Coverage coverage;
  coverage.samples.push_back({0, 0, 0});
  std::set<std::int64_t> states, transitions;
  std::int64_t steps = 0;
  for (const ShardResult& shard : result.merged) {
    steps += shard.steps;
    states.insert(shard.covered_states.begin(), shard.covered_states.end());
    transitions.insert(shard.covered_transitions.begin(), shard.covered_transitions.end());
    coverage.samples.push_back({steps, static_cast<std::int64_t>(states.size()),
                                static_cast<std::int64_t>(transitions.size())});
  }
  coverage.note =
      "The shards ran side by side: the union of their coverage as each shard's "
      "steps are added, in shard order.";
  return coverage;
}

}  // namespace

report::TestReport merged_report(const MergedResult& result) {
  report::TestReport page;
  page.name = result.name.empty() ? "tester merge of " + std::to_string(result.shards) + " shards"
                                  : result.name;
  page.run_noun = "shard";
  page.verdict = result.verdict == "pass"   ? report::Verdict::Pass
                 : result.verdict == "fail" ? report::Verdict::Fail
                                            : report::Verdict::Error;
  page.message = verdict_line(result);
  page.seed = result.seed;
  page.settings = {{"test", result.test},
                   {"shards", std::to_string(result.shards)},
                   {"shards merged", std::to_string(result.merged.size())},
                   {"runs of all shards", std::to_string(result.runs)},
                   {"inputs given", std::to_string(result.inputs)}};
  if (!result.missing.empty())
    page.settings.push_back({"missing", missing_list(result.missing, result.shards)});
  if (!result.unfinished.empty())
    page.settings.push_back({"did not finish", shard_list(result.unfinished, result.shards)});
  for (const auto& [file, why] : result.unreadable)
    page.settings.push_back({"not read", file + ": " + why});

  // One run a shard, so that a CI server shows a test case for each, and one
  // for each shard that is missing.
  std::size_t next = 0;
  double longest = 0;
  for (std::uint32_t index = 1; index <= result.shards; ++index) {
    report::Run run;
    run.index = index;
    // The same test case from one build to the next; --shard and --seed repeat it.
    run.name = "shard " + shard_name({index, result.shards}) + " (seed " +
               std::to_string(result.seed) + ")";
    if (next < result.merged.size() && result.merged[next].shard.index == index) {
      const ShardResult& shard = result.merged[next++];
      run.steps = shard.steps;
      run.verdict = report_verdict(shard);
      run.message = shard_line(shard);
      run.seconds = shard.seconds.value_or(0);
      longest = std::max(longest, run.seconds);
    } else if (const std::uint32_t last = last_missing(result, next);
               last - index >= kListedInARow) {
      // One test case for the stretch.
      run.verdict = report::Verdict::Error;
      run.message = "shards " + stretch_name(index, last, result.shards) + ": no summary";
      index = last;
    } else {
      run.verdict = report::Verdict::Error;
      run.message = "shard " + shard_name({index, result.shards}) + ": no summary";
    }
    page.runs.push_back(std::move(run));
  }
  if (!result.failures.empty()) {
    const ShardResult& shortest = result.merged[result.failures[0]];
    report::FailingTrace failure;
    failure.run = shortest.shard.index;
    std::int64_t number = 0;
    for (const SummaryStep& step : shortest.trace) {
      report::Step shown;
      shown.number = ++number;
      shown.kind = step_kind(step.kind);
      shown.event = step.event;
      failure.steps.push_back(std::move(shown));
    }
    if (!failure.steps.empty()) failure.steps.back().judgement = report::Judgement::Rejected;
    for (const SummaryStep& allowed : shortest.allowed)
      failure.allowed.push_back({allowed.event, allowed.kind == "quiescence"});
    page.failure = std::move(failure);
    if (!shortest.command.empty()) page.repeat_command = shell_command(shortest.command);
  }
  page.coverage = union_over_steps(result);
  page.coverage.total_states = result.states.total;
  page.coverage.total_transitions = result.transitions.total;
  page.total_steps = result.steps;
  page.seconds = longest;  // the shards ran at once: the longest one's time
  return page;
}

namespace {

// The command line of 'tester merge'.
struct MergeArgs {
  std::vector<std::string> names;  // the summaries
  std::optional<std::string> summary_path, report_path, junit_path;
  std::optional<std::string> name;  // the test's name, over the summaries'
  bool help = false;
};

// Reads the command line; the fault, as shown after "tester merge: ", when it is wrong.
std::optional<std::string> read_merge_arguments(std::string_view program,
                                                const std::vector<std::string>& args,
                                                MergeArgs& parsed) {
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", parsed.help);
  const struct {
    const char* option;
    std::optional<std::string>* target;
    const char* value;  // what the value is
  } options[] = {{"--summary", &parsed.summary_path, "file name"},
                 {"--report", &parsed.report_path, "file name"},
                 {"--junit", &parsed.junit_path, "file name"},
                 {"--name", &parsed.name, "name"}};
  for (const auto& given : options) {
    app.add_option_function<std::string>(
           given.option,
           [given](const std::string& value) {
             if (value.empty())
               throw command_line::BadValue(std::string(given.option) + " needs a " + given.value);
             *given.target = value;
           })
        ->type_name(given.target == &parsed.name ? "NAME" : "FILE")
        ->trigger_on_parse();
  }
  const auto fault = command_line::parse(app, args, false, parsed.names);
  if (!fault) return std::nullopt;
  switch (fault->kind) {
    case command_line::Fault::Kind::unknown_option:
      return fault->message + "\nTry '" + std::string(program) + " merge --help'.";
    case command_line::Fault::Kind::missing_value:
      return fault->option + (fault->option == "--name" ? " needs a name" : " needs a file name");
    default:
      return fault->message;
  }
}

// Reads the arguments of `tester merge`; an exit status when the command ends
// there (its help, or an error said on `err`).
std::optional<int> read_merge_args(std::string_view program, const std::vector<std::string>& args,
                                   MergeArgs& merge, std::ostream& out, std::ostream& err) {
  if (const std::optional<std::string> fault = read_merge_arguments(program, args, merge)) {
    err << "tester merge: " << *fault << "\n";
    return kExitIncomplete;
  }
  if (merge.help) {
    out << merge_usage(program);
    return kExitPass;
  }
  return std::nullopt;
}

// Refuses outputs that would land on a summary to merge or on each other.
bool outputs_apart(const MergeArgs& merge, std::ostream& err) {
  std::vector<files::FileRole> inputs, outputs;
  for (const std::string& name : merge.names) inputs.push_back({name, "a summary to merge"});
  if (merge.summary_path)
    outputs.push_back({*merge.summary_path, "the merged summary (--summary)"});
  if (merge.report_path) outputs.push_back({*merge.report_path, "the report (--report)"});
  if (merge.junit_path) outputs.push_back({*merge.junit_path, "the JUnit file (--junit)"});
  if (const std::optional<std::string> clash = files::overwritten_file(inputs, outputs)) {
    err << "tester merge: " << *clash << "\n";
    return false;
  }
  return true;
}

// The merged summary, the report and the JUnit file asked for; false when one
// could not be written (said on `err`).
bool write_merged(const MergeArgs& merge, const MergedResult& result, std::ostream& err) {
  bool written = true;
  if (merge.summary_path)
    written &= write_file(*merge.summary_path, merged_summary_json(result).dump() + "\n", err);
  if (merge.report_path || merge.junit_path) {
    const report::TestReport page = merged_report(result);
    if (merge.report_path) {
      std::ostringstream html;
      report::write_html(html, page);
      written &= write_file(*merge.report_path, html.str(), err);
    }
    if (merge.junit_path) {
      std::ostringstream xml;
      report::write_junit(xml, page);
      written &= write_file(*merge.junit_path, xml.str(), err);
    }
  }
  return written;
}

}  // namespace

int run_merge(std::string_view program, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
  MergeArgs merge;
  if (const std::optional<int> status = read_merge_args(program, args, merge, out, err))
    return *status;
  if (!outputs_apart(merge, err)) return kExitIncomplete;

  std::vector<SummaryFile> files;
  for (const std::string& name : merge.names) {
    SummaryFile file{name, std::nullopt, ""};
    file.text = read_file(name, &file.read_error);
    files.push_back(std::move(file));
  }
  MergedResult result;
  try {
    result = merge_summaries(files);
  } catch (const MergeError& error) {
    // The message may quote what files hold: each of its lines is escaped.
    std::istringstream lines(error.what());
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false)
      err << (first ? "tester merge: " : "") << escaped(line) << "\n";
    return kExitIncomplete;
  }
  // The name given, else the one the shards' summaries give.
  for (const ShardResult& shard : result.merged) {
    if (result.name.empty()) result.name = shard.name;
  }
  if (merge.name) result.name = *merge.name;
  print_merged(out, result);
  out.flush();
  if (!write_merged(merge, result, err)) return kExitIncomplete;
  return merge_exit_status(result);
}

}  // namespace tester
