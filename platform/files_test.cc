/*
 * Checks path resolution, the protected-folder test, pattern matching, file and folder calls, and
 * listings. The first three groups run over tables of cases and make no files, while the
 * ControllerFilesTest cases call the controller functions and compare the outcome with what root_
 * finds on the host. Two of those point VANTREL_CONTROLLER_ROOT elsewhere and set it back at their
 * end, because the setting belongs to the whole process. Within a fixture test the steps build on
 * one another, so their order matters.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

// Resolution looks names up on the host, so the expected spellings rely on /r not holding entries
// that differ in case. In the passwd case each leading `..` finds no name to drop and is ignored,
// which leaves etc and passwd under /r.
TEST(ControllerPathTest, NamesStayUnderTheRoot) {
  struct Case {
    std::string path;
    const char* normalised;
    const char* host;
  } cases[] = {
      {"\\Disk\\a.txt", "\\Disk\\a.txt", "/r/Disk/a.txt"},
      {"/Disk/data/a.txt", "\\Disk\\data\\a.txt", "/r/Disk/data/a.txt"},
      {"Disk\\\\data/./a.txt\\", "\\Disk\\data\\a.txt", "/r/Disk/data/a.txt"},
      {"\\Disk\\data\\..\\b", "\\Disk\\b", "/r/Disk/b"},
      {"\\..\\..\\etc\\passwd", "\\etc\\passwd", "/r/etc/passwd"},
      {"\\Disk\\..\\..\\..", "\\", "/r"},
      {"..", "\\", "/r"},
      {"", "\\", "/r"},
      {"\\Disk\\...\\x", "\\Disk\\...\\x", "/r/Disk/.../x"},
  };
  for (const Case& c : cases) {
    std::optional<ControllerPath> resolved = ResolveControllerPath(c.path, "/r");
    ASSERT_TRUE(resolved) << c.path;
    EXPECT_EQ(resolved->normalised, c.normalised) << c.path;
    EXPECT_EQ(resolved->host, c.host) << c.path;
  }
  // The length 9 carries the zero byte and the b into the string; without it the text would end at
  // \Disk\a, which resolves.
  EXPECT_FALSE(ResolveControllerPath(std::string("\\Disk\\a\0b", 9), "/r"));
  // A root of "/" is emptied before the names are joined, otherwise the result would be //a.
  EXPECT_EQ(ResolveControllerPath("\\a", "/")->host, "/a");
}

TEST(ControllerPathTest, ProtectedFolderIsFoundOnTheNormalisedPath) {
  struct Case {
    const char* path;
    bool is_protected;
  } cases[] = {
      {"\\Disk\\Zel\\x.txt", true},
      {"\\disk\\zel\\x.txt", true},
      {"\\Disk\\Zel", true},
      {"/DISK/ZEL/", true},
      {"Disk\\Zel", true},
      {"\\Disk\\data\\..\\..\\Zel\\x", false},
      {"\\Disk\\x\\..\\Zel\\x", true},
      {"\\Disk\\.\\Zel", true},
      {"\\Disk\\Zel2\\x.txt", false},
      {"\\Disk\\Zel\\..\\x.txt", false},
      {"\\Disk", false},
      {"\\Other\\Disk\\Zel\\a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInProtectedFolder(c.path), c.is_protected) << c.path;
}

// For a*b*c on aXbYbZc the first star takes X and the second grows one character at a time until
// it holds YbZ and c fits. On aXbYbZ the name runs out with c still unmatched, so the result is
// false.
TEST(FolderPatternTest, StarsAndQuestionMarksWithoutRegardToCase) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  } cases[] = {
      {u"*", u"a.lua", true},         {u"*", u"", true},
      {u"*.*", u"noext", true},       {u"*.lua", u"job.LUA", true},
      {u"*.lua", u"job.luac", false}, {u"j?b.*", u"jab.x", true},
      {u"j?b.*", u"jb.x", false},     {u"a*b*c", u"aXbYbZc", true},
      {u"a*b*c", u"aXbYbZ", false},   {u"", u"a", false},
      {u"ABC", u"abc", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFolderPattern(c.pattern, c.name), c.matches)
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
  }
}

class ControllerFilesTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a root that was not
  // set up.
  void SetUp() override { ASSERT_TRUE(root_.ok()); }

  // The names the search lists, sorted, folders marked with a trailing '/'.
  std::vector<std::string> List(const std::u16string& search, uint32_t* end_code = nullptr) {
    std::vector<std::string> names;
    FolderSearch listing;
    if (listing.Start(search)) {
      FolderEntry entry;
      while (listing.Next(&entry)) {
        // Each UTF-16 unit is narrowed to one char, so the helper suits ASCII names alone.
        names.emplace_back(entry.name.begin(), entry.name.end());
        if (entry.is_folder) names.back() += '/';
      }
    }
    // After the loop this is the code of the Next call that ended the listing, or of Start when
    // that failed.
    if (end_code != nullptr) *end_code = LastErrorCode();
    // The host gives entries in no fixed order. Sorting is by byte, so upper-case names come
    // before lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ControllerRoot root_;
};

TEST_F(ControllerFilesTest, FilesOpenDeleteAndFoldersComeAndGo) {
  // This succeeds because an existing root is left as it is; a root made on demand would already
  // hold \Disk.
  EXPECT_TRUE(CreateControllerFolder(u"\\Disk"));
  EXPECT_FALSE(CreateControllerFolder(u"\\Disk"));          // exists already
  EXPECT_FALSE(CreateControllerFolder(u"\\Missing\\Sub"));  // no parent
  std::FILE* stream = OpenControllerFile("/Disk/a.txt", "wb+");
  ASSERT_NE(stream, nullptr);
  std::fputs("abc", stream);
  std::fclose(stream);
  EXPECT_EQ(root_.ReadFile("Disk/a.txt"), "abc");
  EXPECT_EQ(OpenControllerFile("\\Disk\\missing.txt", "rb"), nullptr);
  // On Linux, fopen with "rb" succeeds on a folder, so the null comes from the fstat check after
  // it.
  EXPECT_EQ(OpenControllerFile("\\Disk", "rb"), nullptr);  // a folder is no file

  EXPECT_FALSE(RemoveControllerFolder(u"\\Disk"));  // not empty
  EXPECT_FALSE(DeleteControllerFile(u"\\Disk"));    // a folder
  EXPECT_TRUE(DeleteControllerFile(u"\\Disk\\..\\..\\Disk\\a.txt"));
  EXPECT_FALSE(DeleteControllerFile(u"\\Disk\\a.txt"));  // gone
  EXPECT_TRUE(RemoveControllerFolder(u"\\Disk"));
  // With \Disk gone, nothing this test made would stop rmdir, so the refusal rests on the path
  // normalising to `\`.
  EXPECT_FALSE(RemoveControllerFolder(u"\\..\\"));  // the root stays
  EXPECT_TRUE(root_.Exists(""));
}

// The controller matches names without regard to case; the host folder keeps its own spelling,
// and what is made keeps the script's.
TEST_F(ControllerFilesTest, NamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(root_.MakeFolder("Disk"));
  ASSERT_TRUE(root_.MakeFolder("Disk/Data"));
  root_.WriteFile("Disk/Data/LOG.TXT", "log");
  root_.WriteFile("Disk/Data/Mix.txt", "Mix");
  // Needs a host file system that tells case apart; elsewhere this write would replace Mix.txt.
  root_.WriteFile("Disk/Data/MIX.txt", "MIX");
  auto read = [](const char* path) {
    std::FILE* stream = OpenControllerFile(path, "rb");
    if (stream == nullptr) return std::string("<no file>");
    char text[16] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, stream);
    std::fclose(stream);
    return std::string(text, n);
  };
  EXPECT_EQ(read("\\Disk\\data\\log.txt"), "log");
  EXPECT_EQ(read("/DISK/DATA/Log.Txt"), "log");
  // The name x need not exist: `..` drops it before any host lookup.
  EXPECT_EQ(read("\\disk\\x\\..\\data\\log.txt"), "log");
  EXPECT_EQ(read("\\Disk\\Data\\Mix.txt"), "Mix");  // the exact spelling wins
  EXPECT_EQ(read("\\Disk\\Data\\MIX.txt"), "MIX");
  // 'I' sorts before 'i', so MIX.txt is chosen whatever order the folder lists the two in.
  EXPECT_EQ(read("\\Disk\\Data\\mix.TXT"), "MIX");  // neither exact: the first in byte order
  EXPECT_EQ(read("\\Disk\\Data\\logs.txt"), "<no file>");

  std::FILE* made = OpenControllerFile("\\disk\\DATA\\New.txt", "wb");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  EXPECT_TRUE(root_.Exists("Disk/Data/New.txt"));
  EXPECT_TRUE(CreateControllerFolder(u"\\DISK\\data\\Sub"));
  EXPECT_TRUE(root_.Exists("Disk/Data/Sub"));
  EXPECT_FALSE(CreateControllerFolder(u"\\disk\\data\\SUB"));  // it exists already
  EXPECT_TRUE(CreateControllerFolder(u"\\disk\\Other\\"));
  EXPECT_TRUE(root_.Exists("Disk/Other"));

  // The folder part is matched to the host's spelling, the pattern folds case itself, and the
  // entry comes back as the host spells it.
  EXPECT_EQ(List(u"\\disk\\data\\l*"), (std::vector<std::string>{"LOG.TXT"}));
  EXPECT_TRUE(DeleteControllerFile(u"\\disk\\data\\log.txt"));
  EXPECT_FALSE(root_.Exists("Disk/Data/LOG.TXT"));
  EXPECT_TRUE(RemoveControllerFolder(u"\\Disk\\DATA\\sub"));
  EXPECT_FALSE(root_.Exists("Disk/Data/Sub"));
}

// A fresh root is made with the controller's \Disk in it, so a script's first folder there can
// be made at once.
TEST_F(ControllerFilesTest, TheRootIsMadeWhenFirstNeeded) {
  std::string nested = root_.Host("deep/er");
  ::setenv("VANTREL_CONTROLLER_ROOT", (nested + "/").c_str(), 1);
  EXPECT_EQ(ControllerRoot(), nested);
  // One mkdir makes one level, so this works because resolving the path first made deep, deep/er
  // and deep/er/Disk.
  EXPECT_TRUE(CreateControllerFolder(u"\\Disk\\x"));
  EXPECT_TRUE(root_.Exists("deep/er/Disk/x"));
  ::setenv("VANTREL_CONTROLLER_ROOT", root_.path().c_str(), 1);
}

// Without the setting the root lies in the user's own data folder, never in a folder that other
// users share.
TEST_F(ControllerFilesTest, TheDefaultRootIsTheUsersOwn) {
  const char* home = std::getenv("HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Copied now because later setenv and unsetenv calls may invalidate what getenv returned. The
  // pointers serve afterwards just to tell whether a variable was set.
  std::string saved_home = home != nullptr ? home : "";
  std::string saved_data_home = data_home != nullptr ? data_home : "";
  ::unsetenv("VANTREL_CONTROLLER_ROOT");

  ::setenv("HOME", "/home/op", 1);
  ::unsetenv("XDG_DATA_HOME");
  // ControllerRoot computes the path without creating anything, so /home/op need not exist.
  EXPECT_EQ(ControllerRoot(), "/home/op/.local/share/vantrel/controller");
  ::setenv("XDG_DATA_HOME", "/data/op", 1);
  EXPECT_EQ(ControllerRoot(), "/data/op/vantrel/controller");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(ControllerRoot(), "/home/op/.local/share/vantrel/controller");
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(ControllerRoot(), "/tmp/vantrel-controller-" + std::to_string(::getuid()));

  if (home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  if (data_home != nullptr) ::setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
  ::setenv("VANTREL_CONTROLLER_ROOT", root_.path().c_str(), 1);
}

TEST_F(ControllerFilesTest, SearchesListMatchingEntriesAndEndWithNoMoreFiles) {
  ASSERT_TRUE(root_.MakeFolder("Disk"));
  ASSERT_TRUE(root_.MakeFolder("Disk/Sub"));
  root_.WriteFile("Disk/a.lua", "");
  root_.WriteFile("Disk/B.LUA", "");
  root_.WriteFile("Disk/c.txt", "");
  // The link leads to a folder, yet it is listed without a slash because entries are examined
  // without following links.
  ASSERT_EQ(::symlink(root_.Host("Disk/Sub").c_str(), root_.Host("Disk/link").c_str()), 0);

  uint32_t end_code = 0;
  EXPECT_EQ(List(u"\\Disk\\*", &end_code),
            (std::vector<std::string>{"../", "./", "B.LUA", "Sub/", "a.lua", "c.txt", "link"}));
  // Something matched, so the end is reported by Next. A Start that matches nothing reports ENOENT
  // instead.
  EXPECT_EQ(end_code, kErrorNoMoreFiles);
  EXPECT_EQ(List(u"/Disk/*.lua"), (std::vector<std::string>{"B.LUA", "a.lua"}));
  // Everything before the last separator is resolved as a path, here to \Disk, and c.* is left as
  // the pattern.
  EXPECT_EQ(List(u"\\Disk\\Sub\\..\\..\\..\\Disk\\c.*"), (std::vector<std::string>{"c.txt"}));

  // One object serves both searches: the second Start closes the folder that the first left open,
  // then fails to open its own. Next therefore has neither a pending entry nor a folder and
  // reports the end itself.
  FolderSearch listing;
  EXPECT_FALSE(listing.Start(u"\\Disk\\*.none"));
  EXPECT_FALSE(listing.Start(u"\\Missing\\*"));
  FolderEntry entry;
  EXPECT_FALSE(listing.Next(&entry));
  EXPECT_EQ(LastErrorCode(), kErrorNoMoreFiles);
}

}  // namespace
}  // namespace vantrel
