// Which primer ran a test: the file that was run and the SHA-256 digest of its
// content, as sha256sum prints it. A primer carries its model compiled in, so
// the digest tells the model apart too: a replay with another primer, or
// another model, can say so instead of reporting divergences it cannot explain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tester {

struct PrimerIdentity {
  std::string path;    // the file run, after the search on PATH
  std::string sha256;  // its digest in lower-case hexadecimal; empty when it cannot be read

  friend bool operator==(const PrimerIdentity&, const PrimerIdentity&) = default;
};

/// The identity of the program that running `program` starts.
PrimerIdentity identify_primer(const std::string& program);

/// The SHA-256 digest of the bytes in lower-case hexadecimal.
std::string sha256_of_text(std::string_view bytes);

/// The SHA-256 digest of the file's content in lower-case hexadecimal; none when
/// the file cannot be read.
std::optional<std::string> sha256_of_file(const std::string& path);

}  // namespace tester
