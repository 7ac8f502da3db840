/*
 * Computes SHA-256 digests with OpenSSL, of a text in one call and of a file in pieces, and
 * combines the file digest with a program search to identify a primer. Failure to read a file is
 * an ordinary result here, passed on as an empty value.
 */
#include "tester/log/fingerprint.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "process/process.h"

namespace tester {
namespace {

// High half first, two digits to a byte: 0xBA becomes "ba".
std::string to_hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::string sha256_of_text(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Fails only when OpenSSL cannot digest at all, which no input causes.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) abort();
  return to_hex(digest, length);
}

std::optional<std::string> sha256_of_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char chunk[64 * 1024];
  // The last piece is usually shorter than the buffer, which makes read() fail although bytes
  // arrived; gcount() lets them still be digested.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    if (EVP_DigestUpdate(context.get(), chunk, static_cast<std::size_t>(in.gcount())) != 1)
      return std::nullopt;
  }
  // The loop also ends on a read error, and the digest of half a file must not pass for that of
  // the whole.
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  return to_hex(digest, length);
}

PrimerIdentity identify_primer(const std::string& program) {
  PrimerIdentity identity;
  identity.path = process::find_program(program);
  // A program that is not found keeps its name as given, so the identity still shows what was
  // asked for.
  if (identity.path.empty()) identity.path = program;
  identity.sha256 = sha256_of_file(identity.path).value_or("");
  return identity;
}

}  // namespace tester
