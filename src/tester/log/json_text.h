// Texts in the run log, kept byte for byte. A JSON string holds Unicode text,
// but an implementation may write any bytes: a text that is valid UTF-8 is
// written as a JSON string, any other as an object {"hex":"43414BE9"} holding
// its bytes in hexadecimal, so that reading the log gives back exactly the
// bytes that were written.
//
// Only the declaration of the JSON type is included here: most units that see
// these headers merely pass values along, and the full library header is by
// far the most expensive one in the tree to compile. A unit that builds, reads
// or writes JSON values includes <nlohmann/json.hpp> itself.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tester {

/// A JSON value whose objects keep their members in the order written.
using Json = nlohmann::ordered_json;

/// The text as a JSON string, or as {"hex":...} when it is not valid UTF-8.
Json text_to_json(std::string_view text);

/// The text that a value written by text_to_json holds; none when the value is
/// neither a string nor such an object.
std::optional<std::string> text_from_json(const Json& value);

}  // namespace tester
