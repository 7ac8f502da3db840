/*
 * Runs update_file on real files in a fresh temporary directory for each test. A test lays out its
 * starting files, calls update_file directly or through replace_file, and then compares the
 * returned reason, where nullopt means success, with what is left on disk. Listing the directory
 * as well catches temporary files that were not renamed or removed. append_line reports what it
 * was given through the global shown, which the next call overwrites, so a test has to check it
 * between updates.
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

class UpdateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in this buffer with the name it made, so the string must be
    // writable and dir_ can be set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "coverage-update-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // A test may leave the directory at 0555, and its entries cannot be deleted without write
    // permission, so the owner's bits come back first.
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
    // Directory iteration has no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Replaces the contents whatever they are.
std::optional<std::string> replace_file(const std::string& path, const std::string& text) {
  return update_file(path, [&text](std::FILE*) { return std::optional<std::string>(text); });
}

// What the rewrite was shown: the current contents, or "(none)" for no file.
std::string shown;

std::optional<std::string> append_line(std::FILE* current) {
  shown = "(none)";
  std::string text;
  if (current != nullptr) {
    // Keeping c an int lets a 0xFF byte be told from EOF.
    for (int c = std::getc(current); c != EOF; c = std::getc(current))
      text.push_back(static_cast<char>(c));
    shown = text;
  }
  return text + "added\n";
}

TEST_F(UpdateFile, ReplacesTheContentsAndKeepsPermissionBits) {
  const fs::path data = dir_ / "cov.dat";
  // With a longer old text, writing in place without truncating would leave a tail after "a 1" and
  // fail the comparison.
  write(data, "old contents that are longer than the new ones\n");
  ASSERT_EQ(::chmod(data.c_str(), 0640), 0);

  EXPECT_EQ(replace_file(data.string(), "a 1\n"), std::nullopt);
  EXPECT_EQ(read(data), "a 1\n");
  struct stat status;
  ASSERT_EQ(::stat(data.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(UpdateFile, UpdatesTheFileBehindASymbolicLink) {
  fs::create_directory(dir_ / "real");
  write(dir_ / "real" / "cov.dat", "a 0\n");
  fs::create_symlink(dir_ / "real" / "cov.dat", dir_ / "link.dat");

  EXPECT_EQ(replace_file((dir_ / "link.dat").string(), "a 1\n"), std::nullopt);
  // Renaming over the link's own path would turn it into a regular file and leave real/cov.dat at
  // "a 0".
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.dat"));
  EXPECT_EQ(read(dir_ / "real" / "cov.dat"), "a 1\n");
}

TEST_F(UpdateFile, CreatesAFileThatHasGone) {
  EXPECT_EQ(replace_file((dir_ / "new.dat").string(), "a 1\n"), std::nullopt);
  EXPECT_EQ(read(dir_ / "new.dat"), "a 1\n");
}

TEST_F(UpdateFile, FailureLeavesTheOldFileAndNoLeftovers) {
  const fs::path data = dir_ / "cov.dat";
  write(data, "a 0\n");
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  // Permission bits do not stop a privileged user such as root, for whom the expected failure
  // would not occur.
  if (::access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "a read-only directory is writable here";

  const std::optional<std::string> error = replace_file(data.string(), "a 1\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "cannot create a temporary file in its directory: Permission denied");
  EXPECT_EQ(read(data), "a 0\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(UpdateFile, TheNewTextIsMadeFromTheCurrentContents) {
  write(dir_ / "cov.dat", "first\n");
  EXPECT_EQ(update_file((dir_ / "cov.dat").string(), append_line), std::nullopt);
  EXPECT_EQ(shown, "first\n");
  EXPECT_EQ(update_file((dir_ / "cov.dat").string(), append_line), std::nullopt);
  EXPECT_EQ(shown, "first\nadded\n");
  EXPECT_EQ(read(dir_ / "cov.dat"), "first\nadded\nadded\n");

  EXPECT_EQ(update_file((dir_ / "new.dat").string(), append_line), std::nullopt);
  EXPECT_EQ(shown, "(none)");
  EXPECT_EQ(read(dir_ / "new.dat"), "added\n");
}

TEST_F(UpdateFile, UnreadableContentsLeaveTheFile) {
  write(dir_ / "cov.dat", "a 0\n");
  // An empty optional means the contents could not be read, unlike an empty string, which would be
  // valid new text.
  EXPECT_EQ(update_file((dir_ / "cov.dat").string(),
                        [](std::FILE*) { return std::optional<std::string>(); }),
            "cannot read the data file again");
  EXPECT_EQ(read(dir_ / "cov.dat"), "a 0\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"cov.dat"});
}

// Only a regular file the user may write is replaced; anything else stays as
// it is, and nothing is left beside it.
TEST_F(UpdateFile, RefusesWhatIsNoWritableRegularFile) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  write(dir_ / "locked.dat", "a 0\n");
  ASSERT_EQ(::chmod((dir_ / "locked.dat").c_str(), 0444), 0);
  // The link leads to the pipe, so this case passes only if the type check looks at the target.
  fs::create_symlink(dir_ / "pipe", dir_ / "link");
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"folder", "data file is not a regular file"},
      {"pipe", "data file is not a regular file"},
      {"link", "data file is not a regular file"},
      {"locked.dat", "data file is read-only"},
  };
  for (const auto& c : cases) {
    // A nullopt result never equals a message, so an unexpected success fails here too.
    EXPECT_EQ(replace_file((dir_ / c.name).string(), "a 1\n"), c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_EQ(read(dir_ / "locked.dat"), "a 0\n");
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "link", "locked.dat", "pipe"}));
}

}  // namespace
}  // namespace coverage
