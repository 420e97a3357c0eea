// The file and directory libraries, and the loaders of script files, on real files in a
// temporary controller root.
#include "engine/libraries/file_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/libraries/chunk_loading.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/script_test_state.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

// The whole result of a refused script, prefix included, because the cases compare complete texts.
constexpr char kProtected[] =
    "error: 1: Acces to the folder '\\Disk\\Zel\\' is denied by the system.";
constexpr char kMayHaveClosed[] =
    "error: 1: Error occured, file that you are trying to access may have closed";

// One script and the text that Run must give for it: the returned values separated by spaces, an
// empty string when nothing is returned, or "error: " and the message when the script raises.
struct Case {
  std::string script;
  std::string result;
};

// Each test gets a new root holding an empty Disk folder and a new script state, so neither files
// nor script globals pass from one test to another.
class FileLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no case works without a usable
    // root.
    ASSERT_TRUE(root_.ok());
    ASSERT_TRUE(root_.MakeFolder("Disk"));
  }

  // Runs the cases in order in the one script state, so a global set by one case, such as an open
  // file, is there for the next. A mismatch prints its script and the remaining cases still run.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  // Declared before state_ and therefore destroyed after it, so the folder still exists while the
  // script state is torn down.
  testing::ControllerRoot root_;
  ScriptTestState state_;
};

TEST_F(FileLibraryTest, NothingInTheProtectedFolderIsOpenedMadeOrRemoved) {
  ASSERT_TRUE(root_.MakeFolder("Disk/Zel"));
  root_.WriteFile("Disk/Zel/x.txt", "own");
  // The spellings vary on purpose: other case, forward slashes, "." and ".." parts and a path
  // without a leading slash must all be recognised. For the folder functions, the folder itself is
  // refused as well as what lies in it.
  Expect({
      {R"(file.openbinaryfile([[\Disk\Zel\x.txt]], filemode.readonly))", kProtected},
      {R"(file.opentextfile([[\disk\zel\x.txt]], filemode.readwrite))", kProtected},
      {R"(file.opentextfile('/Disk/data/../Zel/x.txt', filemode.append))", kProtected},
      {R"(file.delete([[\DISK\ZEL\x.txt]]))", kProtected},
      {R"(directory.create([[\Disk\Zel\new]]))", kProtected},
      {R"(directory.delete([[\Disk\Zel]]))", kProtected},
      {R"(directory.delete('Disk/./Zel', true))", kProtected},
      // Listings are not restricted, and a neighbour of the folder is not in it.
      {R"(return directory.getfiles([[\Disk\Zel]])[1])", "x.txt"},
      {R"(local f = file.opentextfile([[\Disk\Zel2.txt]], filemode.readwrite) f.close())", ""},
  });
  // The refused opens and deletes must also have left the content alone, which an error text by
  // itself would not show.
  EXPECT_EQ(root_.ReadFile("Disk/Zel/x.txt"), "own");
}

TEST_F(FileLibraryTest, DotDotNeverLeavesTheRoot) {
  // Surplus ".." parts stop at the root, so three of them before escaped.txt still name a file
  // directly in it. The last case lists the root by such a path and counts two folders: Disk from
  // SetUp and the one just made.
  Expect({
      {R"(local f = file.opentextfile([[\..\..\..\escaped.txt]], filemode.readwrite)
          f.write('in') f.close())",
       ""},
      {R"(return directory.create('../../made'))", "true"},
      {R"(return directory.getdirectories('/../..').length())", "2"},
  });
  EXPECT_EQ(root_.ReadFile("escaped.txt"), "in");
  EXPECT_TRUE(root_.Exists("made"));
}

TEST_F(FileLibraryTest, PathsMatchExistingNamesWithoutRegardToCase) {
  ASSERT_TRUE(root_.MakeFolder("Disk/Data"));
  // Has no line feed at its end, which matters for the line appended below.
  root_.WriteFile("Disk/Data/LOG.TXT", "first line");
  Expect({
      {R"(local f = file.opentextfile([[\Disk\data\log.txt]], filemode.readonly)
          local line = f.readline() f.close() return line)",
       "first line"},
      {R"(local f = file.opentextfile([[\DISK\DATA\Log.txt]], filemode.append)
          f.writeline('second') f.close())",
       ""},
      {R"(return directory.getfiles([[\disk\DATA]])[1])", "LOG.TXT"},
  });
  // The append found LOG.TXT instead of creating a second file named Log.txt. The line feed comes
  // from writeline, which puts it before the new line and not after it.
  EXPECT_EQ(root_.ReadFile("Disk/Data/LOG.TXT"), "first line\nsecond");
}

TEST_F(FileLibraryTest, AnOpenPathCannotBeOpenedAgainUntilItIsClosedOrCollected) {
  constexpr char kAlreadyOpen[] = "error: 1: File you are trying to open has already been opened";
  // The object is held in the global a, because a local would be free for collection once its
  // script ended and the path could be released early. The path is then released in both ways:
  // first by close, then by dropping a and collecting, after which the same path opens as text.
  Expect({
      {"a = file.openbinaryfile('/Disk/a.bin', filemode.readwrite)", ""},
      {"file.openbinaryfile('/Disk/a.bin', filemode.readonly)", kAlreadyOpen},
      {"file.opentextfile('/DISK/A.BIN', filemode.readonly)", kAlreadyOpen},
      // Another spelling of the same file is another path to the registry.
      {R"(b = file.openbinaryfile([[\Disk\a.bin]], filemode.readonly) b.close())", ""},
      // The text open checks the mode before the registry.
      {"file.opentextfile('/Disk/a.bin', 9)", "error: 1: Argument 2 is not a valid 'FileMode'"},
      {"file.openbinaryfile('/Disk/a.bin', 9)", kAlreadyOpen},
      {"a.close() a = file.openbinaryfile('/Disk/a.bin', filemode.readonly)", ""},
      {"a = nil collectgarbage() collectgarbage()", ""},
      {"file.opentextfile('/Disk/a.bin', filemode.readonly).close()", ""},
  });
}

TEST_F(FileLibraryTest, OpenChecksItsArgumentsAndTheModes) {
  root_.WriteFile("Disk/old.txt", "old");
  // One message covers every path that cannot be opened: a missing file, a folder, a name with a
  // zero byte in it and a missing parent folder.
  constexpr char kOpenError[] =
      "error: 1: File open error occured. Check whether the file path is valid or file exists if "
      "'FileMode' is 'ReadOnly' or 'OpenForEdit'";
  // Modes 4 and -1 lie just outside the valid range of 0 to 3. A wrong argument count is reported
  // before either argument is looked at.
  Expect({
      {"file.openbinaryfile('/Disk/a.bin')",
       "error: 1: Invalid number of arguments for the function 'OpenFile'."},
      {"file.opentextfile('/Disk/a.bin', 0, 0)",
       "error: 1: Invalid number of arguments for the function 'OpenFile'."},
      {"file.openbinaryfile('/Disk/a.bin', 4)", "error: 1: Argument 2 is not a valid 'FileMode'"},
      {"file.openbinaryfile('/Disk/a.bin', -1)", "error: 1: Argument 2 is not a valid 'FileMode'"},
      {"file.openbinaryfile('/Disk/a.bin', 'x')",
       "error: 1: bad argument #2 to 'openbinaryfile' (number expected, got string)"},
      {"file.openbinaryfile({}, 0)",
       "error: 1: bad argument #1 to 'openbinaryfile' (string expected, got table)"},
      {"file.openbinaryfile('/Disk/missing', filemode.readonly)", kOpenError},
      {"file.opentextfile('/Disk/missing', filemode.openforedit)", kOpenError},
      {"file.opentextfile('/Disk', filemode.readonly)", kOpenError},
      {"file.opentextfile('/Disk/a\\0b', filemode.readwrite)", kOpenError},
      {"file.opentextfile('/No/Folder/x', filemode.readwrite)", kOpenError},
      // A text mode that is no number is readonly.
      {"local f = file.opentextfile('/Disk/old.txt', 'edit') local r = f.read() "
       "local ok, e = pcall(f.write, 'x') f.close() return r, e",
       "old TextFile 'write' operation failed. Could not write a file which is opened in the "
       "filemode.readonly"},
      {"file.openbinaryfile('/Disk/new.bin', filemode.readwrite).close()", ""},
      {"local f = file.opentextfile('/Disk/old.txt', filemode.openforedit) f.write('n') f.close()",
       ""},
  });
  // Opening for readwrite creates the file even though nothing is written to it.
  EXPECT_EQ(root_.ReadFile("Disk/new.bin"), "");
  // Openforedit keeps the content and writes over it from the start: "n" replaces the "o" of "old"
  // and the rest stays.
  EXPECT_EQ(root_.ReadFile("Disk/old.txt"), "nld");
}

TEST_F(FileLibraryTest, BinaryFilesReadAndWriteByteArrays) {
  // The cases continue on the same f, so their order matters. The read after a seek to 1 still
  // returns all four bytes and leaves the position at 4, because read takes the whole file
  // wherever the position was.
  Expect({
      {"f = file.openbinaryfile('/Disk/a.bin', filemode.readwrite) f.write(bytes(1, 0, 255, 7)) "
       "return f.position(), f.length(), f.position()",
       "4 4 4"},
      {"f.seek(1, fileseek.begin) local b = f.read() return list(b), f.position()", "1,0,255,7 4"},
      {"f.seek(-1, fileseek['end']) f.write(bytes(9)) f.seek(1, fileseek.begin) "
       "f.seek(1, fileseek.current) return f.position(), list(f.read())",
       "2 1,0,255,9"},
      {"f.write(array.bytearray(0)) return f.length()", "4"},
      {"f.write('text')", "error: 1: #1 Argument is not a valid byte array"},
      {"f.write(array.intarray(1))", "error: 1: #1 Argument is not a valid byte array"},
      {"f.seek(1)", "error: 1: Invalid number of arguments for the function 'FileSeek'."},
      {"f.seek(0, 3)", "error: 1: Argument 2 is not a valid 'FileSeek'"},
      {"f.seek(-10, fileseek.begin)", "error: 1: File 'Seek' operation failed"},
      {"f.seek(1e300, fileseek.begin)", "error: 1: File 'Seek' operation failed"},
      {"f.close() f.close()", ""},
      {"f.length()", kMayHaveClosed},
      {"f.read()", kMayHaveClosed},
      {"f.write(bytes(1))", kMayHaveClosed},
      {"f.position()", kMayHaveClosed},
      {"f.seek(0, 0)", kMayHaveClosed},
      {"r = file.openbinaryfile('/Disk/a.bin', filemode.readonly) r.write(bytes(1))",
       "error: 1: Could not write to a file which is opend in readonly mode"},
      {"r.close() r = file.openbinaryfile('/Disk/a.bin', filemode.append) r.seek(0, 0) "
       "r.write(bytes(5)) r.close()",
       ""},
      {"f = file.openbinaryfile('/Disk/empty.bin', filemode.readwrite) "
       "return f.read().length(), f.length()",
       "0 0"},
      // A script that replaced the storage reaches no stream through it.
      {"f._userdata = {} f.read()", kMayHaveClosed},
  });
  // The first write gave 1, 0, 255, 7; the seek to one before the end let 9 replace the 7; and the
  // append stream put 5 at the end despite the seek to 0. The length is given because the second
  // byte is zero and would end a plain C string.
  EXPECT_EQ(root_.ReadFile("Disk/a.bin"), std::string("\x01\x00\xff\x09\x05", 5));
}

TEST_F(FileLibraryTest, TextFilesSeparateLinesWithOneLineFeed) {
  // On a closed text file, read and readline have this message of their own, while position and
  // seek use one that differs from kMayHaveClosed by a single word.
  constexpr char kNullRead[] = "error: 1: NULL reference occured in file read";
  // Three written lines take five bytes, since a line feed stands only between them. After the
  // write of "\r\n\0tail" at position 5, a seek to 4 makes readline return "c\r" (2 bytes) and
  // then "\0tail" (5 bytes): only the line feed ends a line, and a zero byte is kept. On the
  // closed file, write checks its argument first, but writeline checks the stream first.
  Expect({
      {"t = file.opentextfile('/Disk/t.txt', filemode.readwrite) "
       "t.writeline('a') t.writeline('b') t.writeline('c') return t.position()",
       "5"},
      {"t.seek(0, fileseek.begin) return t.readline(), t.readline(), t.readline(), t.readline()",
       "a b c nil"},
      {"return t.length(), t.position()", "5 0"},
      {"t.seek(2, fileseek.begin) return t.read(), t.position()", "a\nb\nc 5"},
      {"t.write('\\r\\n\\0tail') t.seek(4, fileseek.begin) "
       "return #t.readline(), #t.readline(), t.read()",
       "2 5 a\nb\nc\r\n"},
      {"t.seek(1)", "error: 1: Invalid number of arguments for the function 'TextFileSeek'"},
      {"t.seek(0, 3)", "error: 1: Argument 2 is not a valid 'FileSeek'"},
      {"t.seek(-1, fileseek.begin)", "error: 1: TextFile 'Seek' operation failed"},
      {"t.write({})", "error: 1: bad argument #1 to 'write' (string expected, got table)"},
      {"t.close() t.close()", kMayHaveClosed},
      {"t.write('x')", kMayHaveClosed},
      {"t.write({})", "error: 1: bad argument #1 to 'write' (string expected, got table)"},
      {"t.writeline({})", kMayHaveClosed},
      {"t.length()", kMayHaveClosed},
      {"t.read()", kNullRead},
      {"t.readline()", kNullRead},
      {"t.position()", "error: 1: Error occured, file you are trying to access may have closed"},
      {"t.seek(0)", "error: 1: Error occured, file you are trying to access may have closed"},
      {"r = file.opentextfile('/Disk/t.txt', filemode.readonly) r.writeline({})",
       "error: 1: TextFile 'write' operation failed. Could not write a file which is opened in "
       "the filemode.readonly"},
      {"r.close() r = file.opentextfile('/Disk/empty.txt', filemode.readwrite) "
       "return r.readline(), r.read() == '', r.length()",
       "nil true 0"},
      {"r.close()", ""},
  });
  // Five bytes from the three lines and seven from the later write make 12; the explicit length
  // carries the comparison past the zero byte.
  EXPECT_EQ(root_.ReadFile("Disk/t.txt"), std::string("a\nb\nc\r\n\0tail", 12));
}

// C requires a repositioning or a flush between reading and writing on one stream, so switching
// direction within a script is tested separately.
TEST_F(FileLibraryTest, ReadsAndWritesMixOnOneStream) {
  root_.WriteFile("Disk/edit.txt", "first\nsecond\n");
  root_.WriteFile("Disk/log.txt", "one");
  // In edit.txt the first readline stops at position 6, "SEC" replaces "sec" there, and the next
  // readline returns the "ond" that remains of that line.
  Expect({
      {"local t = file.opentextfile('/Disk/edit.txt', filemode.openforedit) "
       "local l = t.readline() t.write('SEC') local r = t.readline() t.close() return l, r",
       "first ond"},
      // Lines appended to a file that is opened again go on lines of their own.
      {"local t = file.opentextfile('/Disk/log.txt', filemode.append) t.writeline('two') t.close()",
       ""},
      {"local t = file.opentextfile('/Disk/new.txt', filemode.append) t.writeline('a') "
       "t.writeline('b') t.close()",
       ""},
  });
  // The edit changed three bytes in place; the length and the last line feed are as before.
  EXPECT_EQ(root_.ReadFile("Disk/edit.txt"), "first\nSECond\n");
  // The file already had text, so writeline began with a line feed.
  EXPECT_EQ(root_.ReadFile("Disk/log.txt"), "one\ntwo");
  // The first line of an empty file gets no line feed before it, so the file does not start with a
  // blank line.
  EXPECT_EQ(root_.ReadFile("Disk/new.txt"), "a\nb");
}

TEST_F(FileLibraryTest, AStreamThatCannotFlushFailsToClose) {
  // Linux's /dev/full refuses all data with "no space left". A few bytes fit in the stream's
  // buffer, so the write itself succeeds and the failure only shows when close flushes them.
  ASSERT_EQ(::symlink("/dev/full", root_.Host("Disk/full").c_str()), 0);
  constexpr char kAlreadyOpen[] = "error: 1: File you are trying to open has already been opened";
  // After the failed close the stream is gone, so the second b.close() passes quietly although the
  // path is still registered. Collecting an object whose close has already failed frees its path,
  // but an object whose first close is made by the finaliser leaves it registered, which is why
  // the last open is refused.
  Expect({
      {"b = file.openbinaryfile('/Disk/full', filemode.readwrite) b.write(bytes(1, 2)) b.close()",
       "error: 1: File 'Close' operation failed"},
      // The failed close leaves the path registered until the object is collected.
      {"b.close() file.opentextfile('/Disk/full', filemode.readwrite)", kAlreadyOpen},
      {"b = nil collectgarbage() collectgarbage()", ""},
      {"t = file.opentextfile('/Disk/full', filemode.readwrite) t.write('x') t.close()",
       "error: 1: TextFile 'Close' operation failed"},
      {"t = nil collectgarbage() collectgarbage()", ""},
      // A finaliser whose close fails raises nothing, and the path stays registered.
      {"local u = file.opentextfile('/Disk/full', filemode.readwrite) u.write('x') u = nil "
       "collectgarbage() collectgarbage()",
       ""},
      {"file.openbinaryfile('/Disk/full', filemode.readwrite)", kAlreadyOpen},
  });
}

TEST_F(FileLibraryTest, FileDeleteRemovesFilesOnly) {
  root_.WriteFile("Disk/a.txt", "");
  ASSERT_TRUE(root_.MakeFolder("Disk/sub"));
  constexpr char kDeleteFailed[] = "error: 1: Delete failed due to an error occured";
  // The second delete of the same path fails because the first one removed the file; a missing
  // file is an error, not a silent success.
  Expect({
      {R"(file.delete([[\Disk\a.txt]]))", ""},
      {R"(file.delete([[\Disk\a.txt]]))", kDeleteFailed},
      {R"(file.delete('/Disk/sub'))", kDeleteFailed},
      {R"(file.delete(''))", kDeleteFailed},
      {R"(file.delete())", "error: 1: bad argument #1 to 'delete' (string expected, got no value)"},
  });
  EXPECT_FALSE(root_.Exists("Disk/a.txt"));
  // An empty folder would be easy to remove, so its survival shows that file.delete refuses
  // folders as such.
  EXPECT_TRUE(root_.Exists("Disk/sub"));
}

TEST_F(FileLibraryTest, FoldersAreMadeListedAndRemoved) {
  root_.WriteFile("Disk/a.lua", "");
  root_.WriteFile("Disk/b.txt", "");
  ASSERT_TRUE(root_.MakeFolder("Disk/sub"));
  // One byte over the limit of 250 for getfiles. Dropping the leading slash gives exactly 250,
  // which is accepted. For getdirectories, whose limit is 257, seven more bytes make 258 and are
  // refused, while six make 257 and pass.
  const std::string long_path = "/Disk/" + std::string(245, 'x');  // 251 bytes
  // Listing order is up to the file system, so the cases with two names accept either order. The
  // pattern of 260 characters passes the path check but makes a search of 266 with "/Disk" and the
  // backslash, over the 259 allowed. With a third argument the recursive flag is not read at all.
  Expect({
      {"return directory.create('/Disk/new'), directory.create('/Disk/new')", "true false"},
      {"return directory.create('/Disk/no/such')", "false"},
      {"local f = directory.getfiles('/Disk') return f.length(), (f[1] < f[2]) ~= (f[2] < f[1])",
       "2 true"},
      {"return list(directory.getfiles('/Disk', '*.lua'))", "a.lua"},
      {"return list(directory.getfiles('/Disk', '*.none'))", ""},
      {"return directory.getfiles('/Missing').length()", "0"},
      {"local d = directory.getdirectories('/Disk') return d.length(), d[1] .. d[2] == 'newsub' "
       "or d[1] .. d[2] == 'subnew'",
       "2 true"},
      {"return directory.getdirectories('/Missing').length()", "0"},
      {("directory.getfiles('" + long_path + "')").c_str(),
       "error: 1: Directory path is too long."},
      {("return directory.getfiles('" + long_path.substr(1) + "').length()").c_str(), "0"},
      {("directory.getdirectories('" + long_path + "xxxxxxx')").c_str(),
       "error: 1: Directory path is too long."},
      {("return directory.getdirectories('" + long_path + "xxxxxx').length()").c_str(), "0"},
      {("directory.getfiles('/Disk', '" + std::string(260, '?') + "')").c_str(),
       "error: 1: Directory search path is too long."},
      {"directory.delete('')", "error: 1: Directory path is empty or it is not specified"},
      {"directory.delete('/Disk')", "error: 1: Delete failed. The directory may not empty"},
      {"directory.delete('/Disk/new', 'yes')",
       "error: 1: bad argument #2 to 'delete' (boolean expected, got string)"},
      {"directory.delete('/Disk/new') return directory.create('/Disk/new')", "true"},
      {"directory.delete('/Disk/new', false, 'ignored') return directory.create('/Disk/new')",
       "true"},
      {"directory.delete('/')", "error: 1: Delete failed. The directory may not empty"},
  });
  // The last successful case deleted the folder and made it again, and the failed deletes of /Disk
  // and of the root must not have touched it.
  EXPECT_TRUE(root_.Exists("Disk/new"));
}

TEST_F(FileLibraryTest, ARecursiveDeleteLeavesTheProtectedFolder) {
  constexpr char kDeleteFailed[] = "error: 1: Delete failed due to an error occured";
  for (const char* folder : {"Disk/Zel", "Disk/Zel/keep", "Disk/a", "Disk/a/b", "Disk/a/b/c"}) {
    ASSERT_TRUE(root_.MakeFolder(folder)) << folder;
  }
  // Lies two levels below Disk inside the protected folder, so the walk has to skip Zel as a whole
  // to leave it in place.
  root_.WriteFile("Disk/Zel/keep/own.dat", "own");
  root_.WriteFile("Disk/top.txt", "");
  root_.WriteFile("Disk/a/b/c/deep.txt", "");
  ASSERT_TRUE(root_.MakeFolder("Outside"));
  root_.WriteFile("Outside/kept.txt", "kept");
  // The link sits inside a folder that the walk empties and points to one outside Disk, so a walk
  // that followed links would delete kept.txt.
  ASSERT_EQ(::symlink(root_.Host("Outside").c_str(), root_.Host("Disk/a/link").c_str()), 0);
  // The walk empties Disk except for Zel, and then the removal of Disk itself fails because Zel is
  // still in it; hence an error together with a nearly empty folder. A missing folder has nothing
  // to empty and fails at that same last step. The final count of 2 is Disk and Outside, with Tree
  // gone.
  Expect({
      {"directory.delete('/Disk', true)", kDeleteFailed},
      {"return list(directory.getdirectories('/Disk')), directory.getfiles('/Disk').length()",
       "Zel 0"},
      {"directory.delete('/Missing', true)", kDeleteFailed},
      {"directory.create('/Tree') directory.create('/Tree/x') "
       "file.opentextfile('/Tree/x/f', filemode.readwrite).close() directory.delete('/Tree', true) "
       "return directory.getdirectories('/').length()",
       "2"},
  });
  EXPECT_EQ(root_.ReadFile("Disk/Zel/keep/own.dat"), "own");
  // The walk removed the link, not what it pointed to.
  EXPECT_EQ(root_.ReadFile("Outside/kept.txt"), "kept");
  // Checks that the walk removed the nested folders as well, although the delete as a whole
  // reported failure.
  EXPECT_FALSE(root_.Exists("Disk/a"));
}

TEST_F(FileLibraryTest, APathTooLongForTheWalkStopsTheRecursiveDelete) {
  std::string folder = "Disk";
  // Each round adds 41 characters to the initial 4, so the lengths run 45, 86 and on to 250 and
  // 291, where the loop ends. With the leading slash the sixth level is 251 and within the walk's
  // limit of 257, while the seventh is 292 and beyond it.
  while (folder.size() < 270) {
    folder += "/" + std::string(40, 'd');
    ASSERT_TRUE(root_.MakeFolder(folder)) << folder;
  }
  EXPECT_EQ(state_.Run("directory.delete('/Disk', true)"),
            "error: 1: Delete failed due to an error occured");
  // The stop is passed up through every level before any folder is removed, so even the deepest
  // one is still there.
  EXPECT_TRUE(root_.Exists(folder));
  // Here the starting path alone has 301 characters, so DeleteTree refuses it before any search
  // begins.
  const std::string top = "\\" + std::string(300, 'x');
  EXPECT_EQ(state_.Run(("directory.delete([[" + top + "]], true)").c_str()),
            "error: 1: Delete failed due to an error occured");
}

TEST(FileLibraryJobTest, FilesLeftOpenAreClosedWhenTheJobEnds) {
  // Stands outside the fixture because the scripts run as whole jobs in a JobHarness, so the test
  // makes its own root, again before the object that runs scripts.
  testing::ControllerRoot root;
  ASSERT_TRUE(root.ok());
  JobHarness harness;
  // Leaves f open on purpose and writes down how many bytes it found in the file, so the content
  // shows what each run saw.
  const char* script =
      "local f = file.opentextfile('/job.txt', filemode.append) f.writeline(tostring(#f.read()))";
  EXPECT_EQ(harness.RunScripts("", script), std::vector<std::string>{});
  // The second run can only open the path if the end of the first job closed the file and released
  // its registration.
  EXPECT_EQ(harness.RunScripts("", script), std::vector<std::string>{});
  // The first run found 0 bytes and wrote "0"; the second found that 1 byte and added a line feed
  // and "1". This also shows that the first job's text was flushed.
  EXPECT_EQ(root.ReadFile("job.txt"), "0\n1");
}

// ---- Loading script code: text chunks only, files on controller paths

// The start of a precompiled chunk as the language writes one (its header).
constexpr char kBinaryChunk[] = "\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00";
// Without the "error: " prefix, because the loaders hand the message back after nil, and pcall
// after false, instead of raising it out of the script.
constexpr char kRefused[] = "1: attempt to load a binary chunk";

TEST_F(FileLibraryTest, BinaryChunksAreRefusedByEveryLoader) {
  // The chunk contains zero bytes, so its length must be given; the 1 subtracted is the
  // terminating zero that the compiler adds to the literal.
  root_.WriteFile("Disk/compiled.luac", std::string(kBinaryChunk, sizeof kBinaryChunk - 1));
  // The same bytes as kBinaryChunk in the decimal escapes of a Lua string, so 0x51 appears as 81.
  // The two must be changed together.
  const std::string binary_text = "'\\27Lua\\81\\0\\1\\4\\8\\4\\8\\0'";
  // The load cases count the calls of their reader function, which returns its piece once and then
  // nil to end the chunk.
  Expect({
      {"return loadstring(" + binary_text + ")", std::string("nil ") + kRefused},
      {"return loadstring(" + binary_text + ", 'named')", std::string("nil ") + kRefused},
      {"local n = 0 return load(function() n = n + 1 if n == 1 then return " + binary_text +
           " end end)",
       std::string("nil ") + kRefused},
      {R"(return loadfile([[\Disk\compiled.luac]]))", std::string("nil ") + kRefused},
      {R"(return pcall(function() dofile([[\Disk\compiled.luac]]) end))",
       std::string("false ") + kRefused},
      // Only a chunk's first byte selects the binary loader; later, the byte is just bad text.
      {"local n = 0 return load(function() n = n + 1 if n == 1 then return 'return 1' "
       "elseif n == 2 then return " + binary_text + " end end)",
       "nil (load):1: '<eof>' expected near 'char(27)'"},
  });
  // Text chunks load as before, in one piece or in many.
  Expect({
      {"return loadstring('return 1 + 1')()", "2"},
      {"local pieces = {'return ', '2 ', '* 3'} local n = 0 "
       "return load(function() n = n + 1 return pieces[n] end)()",
       "6"},
  });
}

TEST_F(FileLibraryTest, APackageScriptMustBeText) {
  JobHarness harness;
  // Five bytes, the part before the first zero byte, are enough, since the first byte alone marks
  // the chunk as binary.
  EXPECT_EQ(harness.RunScripts("", std::string(kBinaryChunk, 5)),
            std::vector<std::string>{"[1,0]attempt to load a binary chunk"});
}

TEST_F(FileLibraryTest, FilesAreControllerPathsUnderTheRoot) {
  // The same name on the host and under the root: only the one under the root is ever read.
  char host_path[] = "/tmp/vantrel-host-XXXXXX";
  // mkstemp writes the final name over the X characters, so host_path must be a writable array and
  // is only usable as a path from here on.
  const int host_file = ::mkstemp(host_path);
  ASSERT_GE(host_file, 0);
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // script runs. A result of "host" in a case below would mean that the host's file was read.
  std::ofstream(host_path) << "return 'host'";
  ::close(host_file);
  const std::string name = host_path + 5;  // without "/tmp/"
  ASSERT_TRUE(root_.MakeFolder("tmp"));
  // Returns its arguments too, which lets the loadfile case show that the 1 passed to the loaded
  // chunk arrives.
  root_.WriteFile("tmp/" + name, "return 'controller', ...");
  root_.WriteFile("Disk/lines.lua", "#!/usr/bin/vantrel-lua\n\nerror('third line')");
  ASSERT_TRUE(root_.MakeFolder("Disk/Zel"));
  root_.WriteFile("Disk/Zel/own.lua", "return 'own'");

  // The absolute host path is looked up below the root, and with "../../.." in front it still
  // resolves to the same file there. A file that cannot be opened gives nil and a message from
  // loadfile, which names the path as the script wrote it.
  Expect({
      {std::string("return dofile('") + host_path + "')", "controller"},
      {std::string("return loadfile('") + host_path + "')(1)", "controller 1"},
      {std::string("return dofile('../../..") + host_path + "')", "controller"},
      {"return loadfile('/etc/hostname')", "nil cannot open /etc/hostname"},
      {R"(return loadfile([[\Disk]]))", "nil cannot open \\Disk"},
      // A first line starting with '#' is skipped and still counted.
      {R"(return pcall(dofile, [[\Disk\lines.lua]]))", "false \\Disk\\lines.lua:3: third line"},
      // The protected folder, and no standard input to read instead of a file.
      {R"(return loadfile([[\Disk\Zel\own.lua]]))",
       "nil Acces to the folder '\\Disk\\Zel\\' is denied by the system."},
      {R"(return pcall(dofile, [[\disk\zel\own.lua]]))",
       "false Acces to the folder '\\Disk\\Zel\\' is denied by the system."},
      {"return dofile()", "error: 1: bad argument #1 to 'dofile' (string expected, got no value)"},
      {"return loadfile()",
       "error: 1: bad argument #1 to 'loadfile' (string expected, got no value)"},
  });
  ::unlink(host_path);
}

}  // namespace
}  // namespace vantrel
