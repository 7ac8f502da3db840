/*
 * Tests whole-file writing and path comparison against a real file system. The fixture gives each
 * test its own temporary folder and removes it afterwards; its helpers read a file back and list
 * the folder, so that a leftover temporary shows up as an extra name. Besides regular files, the
 * tests use links, a named pipe, /dev/null and /dev/full.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace files {
namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "files.XXXXXX").string();
    // mkdtemp replaces the X's in `pattern` itself, so dir_ can be set only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names in the folder, sorted: nothing left behind.
  std::string names() const {
    // directory_iterator gives entries in no fixed order; the set sorts them, so the expected text
    // can be a constant.
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      all.insert(entry.path().filename().string());
    std::string text;
    for (const std::string& name : all) text += name + " ";
    return text;
  }
  std::filesystem::path dir_;
};

TEST_F(Files, ReplacesRegularFilesAndWritesThroughLinksAndDevices) {
  // A new file, then the same file again: no temporary left, a user's own
  // FILE.tmp untouched.
  std::ofstream(path("out.json.tmp")) << "mine";
  EXPECT_EQ(write_whole_file(path("out.json"), "one"), std::nullopt);
  // The first write took the path for a missing file; this one finds a regular file and replaces
  // it, keeping its mode.
  EXPECT_EQ(write_whole_file(path("out.json"), "two"), std::nullopt);
  EXPECT_EQ(read(path("out.json")), "two");
  EXPECT_EQ(read(path("out.json.tmp")), "mine");
  // A link stays a link; its target gets the text, also a dangling one's.
  std::filesystem::create_symlink("out.json", path("link.json"));
  std::filesystem::create_symlink("later.json", path("dangling.json"));
  EXPECT_EQ(write_whole_file(path("link.json"), "three"), std::nullopt);
  // later.json does not exist yet, so this write has to create the file that the link names.
  EXPECT_EQ(write_whole_file(path("dangling.json"), "four"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.json")));
  EXPECT_EQ(read(path("out.json")), "three");
  EXPECT_EQ(read(path("later.json")), "four");
  EXPECT_EQ(names(), "dangling.json later.json link.json out.json out.json.tmp ");
  // A device is written through, and stays a device.
  EXPECT_EQ(write_whole_file("/dev/null", "gone"), std::nullopt);
  struct stat status;
  // Had the device been replaced by a rename, this would now find a regular file.
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(Files, RefusesWhatCannotTakeTheWholeText) {
  // Nothing opens this pipe for reading, so a plain blocking open would hang the test instead of
  // failing it.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder"));
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/dev/full", "No space left on device"},
      {path("pipe"), "it is a pipe that nothing reads"},  // not waited on
      {path("folder"), "it is a directory"},
      {path("none/out.json"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(write_whole_file(c.path, "text"), c.error);
  }
  // Neither the refused writes nor the missing folder "none" may leave a new entry behind.
  EXPECT_EQ(names(), "folder pipe ");
}

TEST_F(Files, TellsFilesThatAreOne) {
  std::ofstream(path("a.log")) << "log";
  std::filesystem::create_symlink("a.log", path("link.log"));
  const std::string cwd = std::filesystem::current_path().string();
  // The cases use relative names, so the test works from its own folder. The working directory
  // belongs to the whole process and is put back at the end for the tests that follow.
  std::filesystem::current_path(dir_);
  EXPECT_TRUE(same_file("a.log", path("link.log")));
  // Neither new.html nor sub exists, so this rests on comparing normalised paths, not on device
  // and inode.
  EXPECT_TRUE(same_file("new.html", "./sub/../new.html"));
  EXPECT_FALSE(same_file("a.log", "new.html"));
  // The message names a.log as well, because it is spelled differently from link.log; for equal
  // spellings the second path is left out.
  EXPECT_EQ(overwritten_file({{"a.log", "the log to report"}}, {{"link.log", "the page (--html)"}}),
            "will not write the page (--html) over link.log: it is a.log, the log to report");
  EXPECT_EQ(
      overwritten_file({}, {{"x", "the report (--report)"}, {"./x", "the JUnit file (--junit)"}}),
      "will not write the JUnit file (--junit) over ./x: it is also x, the report (--report)");
  // Devices are skipped before they are compared with anything, and an empty path stands for an
  // output that is not written.
  EXPECT_EQ(overwritten_file({{"/dev/null", "the model"}},
                             {{"/dev/null", "the report"}, {"/dev/null", "the log"}, {"", "none"}}),
            std::nullopt);
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace files
