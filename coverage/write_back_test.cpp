/*
 * Runs replace_file on real files in a fresh directory for each test, so that contents, permission
 * bits and links can be checked on disk. Listing the directory shows whether the temporary file
 * was renamed or removed. The two failure tests stop at different steps: creating the temporary
 * file, and the final rename.
 */
#include "coverage/write_back.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace coverage {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "coverage-replace-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The read-only test leaves the directory at 0555, in which remove_all could not delete the
    // entries.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Everything in the directory, so that a leftover temporary file shows.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(ReplaceFile, ReplacesTheContentsAndKeepsPermissionBits) {
  const fs::path data = dir_ / "cov.dat";
  write(data, "old contents that are longer than the new ones\n");
  // mkstemp creates its file with 0600, so 0640 can only come from copying the old file's bits.
  ASSERT_EQ(::chmod(data.c_str(), 0640), 0);

  EXPECT_EQ(replace_file(data.string(), "a 1\n"), std::nullopt);
  EXPECT_EQ(read(data), "a 1\n");
  struct stat status;
  ASSERT_EQ(::stat(data.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(ReplaceFile, UpdatesTheFileBehindASymbolicLink) {
  fs::create_directory(dir_ / "real");
  write(dir_ / "real" / "cov.dat", "a 0\n");
  // The link and its target lie in different directories: replace_file resolves the path first, so
  // the temporary file is made in real and renamed there. Renaming over the unresolved path would
  // replace the link itself.
  fs::create_symlink(dir_ / "real" / "cov.dat", dir_ / "link.dat");

  EXPECT_EQ(replace_file((dir_ / "link.dat").string(), "a 1\n"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.dat"));
  EXPECT_EQ(read(dir_ / "real" / "cov.dat"), "a 1\n");
}

TEST_F(ReplaceFile, CreatesAFileThatHasGone) {
  // With no file there, realpath fails and the path is used as given.
  EXPECT_EQ(replace_file((dir_ / "new.dat").string(), "a 1\n"), std::nullopt);
  EXPECT_EQ(read(dir_ / "new.dat"), "a 1\n");
}

TEST_F(ReplaceFile, FailureLeavesTheOldFileAndNoLeftovers) {
  const fs::path data = dir_ / "cov.dat";
  write(data, "a 0\n");
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  // Root is not bound by the permission bits, so the expected failure would not occur.
  if (::access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "a read-only directory is writable here";

  const std::optional<std::string> error = replace_file(data.string(), "a 1\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "cannot create a temporary file in its directory: Permission denied");
  EXPECT_EQ(read(data), "a 0\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

// The temporary file is created beside the directory and fully written; only renaming a plain file
// over a directory fails, so this covers the unlink after a late error.
TEST_F(ReplaceFile, ReplacingADirectoryFails) {
  fs::create_directory(dir_ / "cov.dat");
  const std::optional<std::string> error = replace_file((dir_ / "cov.dat").string(), "a 1\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("cannot replace the old file: ", 0), 0u) << *error;
  EXPECT_TRUE(fs::is_directory(dir_ / "cov.dat"));
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

}  // namespace
}  // namespace coverage
