/*
 * Checks the digests against a published value and against each other, using a temporary file, and
 * then the search for a program by its bare name.
 */
#include "tester/log/fingerprint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tester {
namespace {

TEST(Fingerprint, IsTheSha256OfTheFile) {
  char path[] = "/tmp/tester-fingerprint-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  // The digest of "abc" from FIPS 180-2.
  EXPECT_EQ(sha256_of_file(path),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_of_text("abc"), *sha256_of_file(path));
  const PrimerIdentity identity = identify_primer(path);
  EXPECT_EQ(identity.path, path);
  EXPECT_EQ(identity.sha256, *sha256_of_file(path));
  unlink(path);
  // With the file gone the result is empty, not the digest of no bytes.
  EXPECT_FALSE(sha256_of_file(path));
}

TEST(Fingerprint, FindsAPrimerNamedWithoutAPath) {
  const PrimerIdentity identity = identify_primer("sh");
  EXPECT_NE(identity.path.find('/'), std::string::npos);
  // 32 bytes at two digits each.
  EXPECT_EQ(identity.sha256.size(), 64u);
  // No such file can be opened, so the digest is left empty and nothing is thrown.
  EXPECT_EQ(identify_primer("no-such-primer-anywhere").sha256, "");
}

}  // namespace
}  // namespace tester
