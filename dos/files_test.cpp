/*
 * Drives Files against plain directories that stand in for DOS drives, then reads the result back
 * with the standard library instead of through Files, so each check sees what is really on the
 * disk. A typical test maps the drives, builds a Files, creates or copies, closes the channels and
 * calls commitAll, looking at the targets before or after that call. Host failures come from a
 * fault plan or hook that is global to the process, so it is set just before the calls under test
 * and cleared afterwards. Directory listings are compared whole, which also catches temporaries
 * left behind.
 */
#include "dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "testsupport/host_fault_plan.h"
#include "testsupport/patterns.h"
#include "testsupport/small_disk.h"
#include "testsupport/temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using host::Operation;

// Gives each test its own drives A and C under a fresh temporary directory. Tests that need other
// drives change settings before they construct their Files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "a");
    fs::create_directories(root / "c" / "Sub");
    // The map is indexed by the letter's distance from 'A', so A is entry 0 and C is entry 2.
    // Names without a drive letter land on C in these tests.
    settings.drives['A' - 'A'] = (root / "a").string();
    settings.drives['C' - 'A'] = (root / "c").string();
  }
  // The plan outlives the test that set it. Left in place, it would go on counting and could fail
  // operations of the next test.
  void TearDown() override { host::testing::clearFault(); }

  static void put(const fs::path& path, const std::string& content) {
    // Binary mode keeps "\r\n" and other bytes as given. The stream is a temporary, so it is
    // flushed and closed before put returns.
    std::ofstream(path, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so an absent file needs a separate
  // check with fs::exists or entries.
  static std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified, hence the sort. It goes by byte value: '.' comes before
    // letters and upper case before lower, so "Sub" precedes "kvpr1.ovr" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the callable and turns a Failure into its code, with 0 for a normal return. Other
  // exceptions, such as Signalled, pass through and fail the test. The template parameter hides
  // host::Operation inside this function.
  template <class Operation>
  static int failureOf(Operation&& operation) {
    try {
      operation();
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  }

  // Must stay declared before root, whose initializer calls temp.path(); members are initialized
  // in declaration order.
  test::TempDir temp{"files"};
  fs::path root = temp.path();
  DriveMap settings;
};

TEST_F(FilesTest, TextOutputHoldsExactlyTheBytesWritten) {
  put(root / "c" / "KV.DEF", std::string(3000, 'z'));  // a longer file is replaced whole
  // Bits that the replacement has to carry over, since the file in place at the end is a newly
  // written one.
  fs::permissions(root / "c" / "KV.DEF", fs::perms(0640));
  Files files(settings);
  files.createTextFile("KV.DEF", 1);
  files.writeText(1, "A", true);
  // A number is followed by a space, and a non-negative one also has a space where the sign would
  // be: 3 gives " 3 " and -2.5 gives "-2.5 ", which join to " 3 -2.5 " in the expected text.
  files.writeNumber(1, int16_t{3}, false);
  files.writeNumber(1, -2.5f, true);
  files.closeFiles({1});
  EXPECT_EQ(get(root / "c" / "KV.DEF"), std::string(3000, 'z'));  // in place only at the end
  files.commitAll();
  EXPECT_EQ(get(root / "c" / "KV.DEF"), "A\r\n 3 -2.5 \r\n");
  EXPECT_EQ(static_cast<int>(fs::status(root / "c" / "KV.DEF").permissions()), 0640);
  EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "Sub"}));
}

TEST_F(FilesTest, TextIsWrittenOutInBlocksOf512Bytes) {
  host::testing::countOperations(Operation::write);
  Files files(settings);
  files.createTextFile("A:KV.DEF", 1);
  std::string expected;
  for (int line = 0; line < 39; ++line) {
    std::string text = ".L" + std::to_string(line) + std::string(30, 'x');
    files.writeText(1, text, true);
    expected += text + "\r\n";
  }
  // Ten lines of 35 bytes and 29 of 36 make 1394 bytes, so two full blocks (1024 bytes) have gone
  // out and 370 bytes still wait in the buffer. The close writes those as the third block. The "+
  // 1" below holds only while the total is not a multiple of 512.
  EXPECT_EQ(host::testing::operationsCounted(), static_cast<long>(expected.size() / 512));
  files.closeFiles({1});
  EXPECT_EQ(host::testing::operationsCounted(), static_cast<long>(expected.size() / 512 + 1));
  files.commitAll();
  EXPECT_EQ(get(root / "a" / "KV.DEF"), expected);
}

// A file reaches the disk before anything else happens to it, and takes its target's place only
// at commitAll, its directory synced after it so that the new name lasts.
TEST_F(FilesTest, EachFileIsSyncedWhenCompleteAndItsDirectoryWhenInPlace) {
  put(root / "c" / "KV.DEF", "working");
  put(root / "a" / "KVPR1.OVR", "support");
  Files files(settings);
  host::testing::countOperations(Operation::fsync);
  files.createTextFile("KV.DEF", 1);
  files.writeText(1, "new", true);
  files.closeFiles({1});
  files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR");
  // One sync for each completed file: the first from closeFiles, the second from within
  // copyWholeFile, which closes its own channels.
  EXPECT_EQ(host::testing::operationsCounted(), 2);
  EXPECT_EQ(get(root / "c" / "KV.DEF"), "working");
  EXPECT_FALSE(fs::exists(root / "c" / "KVPR1.OVR"));
  // Starts again from zero, so the next count covers commitAll alone.
  host::testing::countOperations(Operation::fsync);
  files.commitAll();
  // Two again, although both files are placed in the same directory.
  EXPECT_EQ(host::testing::operationsCounted(), 2);
  EXPECT_EQ(get(root / "c" / "KV.DEF"), "new\r\n");
  EXPECT_EQ(get(root / "c" / "KVPR1.OVR"), "support");
  EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "KVPR1.OVR", "Sub"}));
}

// A file that cannot be put in place takes back the ones placed before it. The failure is the one
// of the step that closed that file, with the host's code, and says whether every old file is
// back: not when taking one back fails too, and then it names the one left.
TEST_F(FilesTest, APlacingFailureTakesBackTheFilesBeforeIt) {
  for (bool undoFails : {false, true}) {
    SCOPED_TRACE(undoFails ? "taking back fails too" : "one failure");
    put(root / "c" / "KV.DEF", "working");
    put(root / "c" / "KVPR1.OVR", "older");
    put(root / "a" / "KVPR1.OVR", "newer");
    Files files(settings);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, "new", true);
    files.closeFiles({1});
    // Passes a step other than the default, so that the check of failed.where can tell this file's
    // step from the one that closed KV.DEF.
    files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR", step::copySupportFile);
    // Files are placed in the order completed, so rename 1 puts KV.DEF in place and rename 2, for
    // KVPR1.OVR, fails. With undoFails the plan is persistent: rename 3, which would take KV.DEF
    // back, fails as well.
    host::testing::planFault(2, EIO, Operation::rename, undoFails);
    try {
      files.commitAll();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failed) {
      EXPECT_EQ(failed.code, code::deviceIo);
      EXPECT_EQ(failed.where, step::copySupportFile);
      const std::string place = "C:KVPR1.OVR on C: (" + (root / "c").string() + "): ";
      EXPECT_EQ(failed.detail,
                place + std::strerror(EIO) + "; it could not be put in place, " +
                    (undoFails ? "and the old KV.DEF could not be brought back either"
                               : "and every file is as it was before the run"));
    }
    EXPECT_FALSE(files.placed());
    host::testing::clearFault();
    EXPECT_EQ(get(root / "c" / "KVPR1.OVR"), "older");
    // KVPR1.OVR was never switched, so it is old in both passes. Only KV.DEF, already in place
    // when the failure came, depends on whether taking it back worked.
    EXPECT_EQ(get(root / "c" / "KV.DEF"), undoFails ? "new\r\n" : "working");
    // Empties the drive for the next pass, including whatever a failed taking back left there.
    for (const std::string& name : entries(root / "c")) fs::remove_all(root / "c" / name);
    fs::create_directories(root / "c" / "Sub");
  }
}

// A host that cannot swap two entries (each swap refused here with EINVAL, as such a host
// refuses it; the portable build has no swap at all): the old file keeps a second name while the
// new one is renamed over it, so that a later file that cannot be put in place still brings every
// old one back. Nothing is left over either way.
TEST_F(FilesTest, WithoutASwapTheOldFilesComeBackFromTheirSecondNames) {
  // A rename right after a link puts a new file over an old one; any other before the failure
  // is a swap, refused. After the failure the takings back go ahead.
  class NoSwap final : public host::FileHook {
   public:
    explicit NoSwap(long failingOver) : failingOver_(failingOver) {}
    int before(Operation operation) override {
      // Remembers the link for just one operation: anything between the link and the rename would
      // make that rename count as a swap.
      const bool afterLink = std::exchange(afterLink_, operation == Operation::link);
      if (operation != Operation::rename) return 0;
      // EINVAL is the answer that sends the code to its link-and-rename way. Once the planned
      // failure has happened, renames without a link before them are takings back and are let
      // through.
      if (!afterLink) return failed_ ? 0 : EINVAL;
      // The count starts at 1, so a failingOver of 0 never matches. With 2, the sequence is swap
      // refused, link, rename (KV.DEF in place), swap refused, link, rename failing with EIO.
      failed_ = ++overs_ == failingOver_;
      return failed_ ? EIO : 0;
    }

   private:
    long failingOver_;
    long overs_ = 0;
    bool afterLink_ = false;
    bool failed_ = false;
  };
  struct Case {
    const char* name;
    long failingOver;  // the rename over an old file that fails, 0: none
    bool placed;
  } cases[] = {
      {"both renamed into place", 0, true},
      {"the second cannot be put in place", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(root / "c" / "KV.DEF", "working");
    put(root / "c" / "KVPR1.OVR", "older");
    put(root / "a" / "KVPR1.OVR", "newer");
    Files files(settings);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, "new", true);
    files.closeFiles({1});
    files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR", step::copySupportFile);
    NoSwap hook(c.failingOver);
    host::useFileHook(&hook);
    const int failure = failureOf([&] { files.commitAll(); });
    // The hook is a local object reached through a global pointer, so it is taken out before the
    // checks and before it goes out of scope.
    host::useFileHook(nullptr);
    EXPECT_EQ(failure, c.placed ? 0 : code::deviceIo);
    EXPECT_EQ(files.placed(), c.placed);
    EXPECT_EQ(get(root / "c" / "KV.DEF"), c.placed ? "new\r\n" : "working");
    EXPECT_EQ(get(root / "c" / "KVPR1.OVR"), c.placed ? "newer" : "older");
    EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "KVPR1.OVR", "Sub"}));
  }
}

// A link inside the drive stays a link, however its text leads to the file: straight, in a
// chain, or through ".." after a link to a directory (where ".." is that directory's parent, not
// the link's). The file it leads to takes the new content and keeps its bits.
TEST_F(FilesTest, ALinkInsideTheDriveStaysALink) {
  const fs::path c = root / "c";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, std::string>> links;  // where, link text
    fs::path file;                                        // the file they lead to
  };
  // In the last case "deep" leads to Sub/inner, whose parent is Sub, so "deep/../working.def" is
  // Sub/working.def. Shortening the text to "working.def" before following the link would name a
  // file in the root of the drive instead.
  const std::vector<Case> cases{
      {"straight", {{"KV.DEF", "Sub/working.def"}}, "Sub/working.def"},
      {"a chain",
       {{"KV.DEF", "current.def"}, {"current.def", "Sub/working.def"}},
       "Sub/working.def"},
      {"'..' after a link to a directory",
       {{"deep", "Sub/inner"}, {"KV.DEF", "deep/../working.def"}},
       "Sub/working.def"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::create_directories(c / "Sub" / "inner");
    put(c / test.file, "working");
    // Owner-only bits are narrower than a new file gets under the usual umask, so bits that were
    // not carried over would show.
    fs::permissions(c / test.file, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& [where, text] : test.links) fs::create_symlink(text, c / where);
    Files files(settings);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, "new", true);
    files.closeFiles({1});
    files.commitAll();
    // Reads the link itself. Had the replacement been renamed over KV.DEF instead of the file it
    // leads to, there would be no link left to read.
    for (const auto& [where, text] : test.links) EXPECT_EQ(fs::read_symlink(c / where), text);
    EXPECT_EQ(get(c / test.file), "new\r\n");
    EXPECT_EQ(fs::status(c / test.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& name : entries(c)) fs::remove_all(c / name);
    fs::create_directories(c / "Sub");
  }
}

TEST_F(FilesTest, ChannelsOpenOnceAndClosingAClosedOneDoesNothing) {
  put(root / "c" / "COMMAND.COM", "x");
  Files files(settings);
  files.closeFiles({1, 2});
  files.openForReading("\\command.com", 2);
  // The busy channel decides the failure here, not the file: the next check asks for another file
  // and gets the same code.
  EXPECT_EQ(failureOf([&] { files.openForReading("COMMAND.COM", 2); }), code::alreadyOpen);
  EXPECT_EQ(failureOf([&] { files.createTextFile("KV.DEF", 2); }), code::alreadyOpen);
  files.closeFiles({2});
  files.closeFiles({2});
  files.openForReading("COMMAND.COM", 2);
  files.closeAllFiles();
}

TEST_F(FilesTest, NamesAreFoundInAnyCaseAndNewFilesAreUpperCase) {
  put(root / "c" / "Sub" / "Kv.Def", "old");
  Files files(settings);
  files.createTextFile("c:sub\\kv.def", 1);
  files.writeText(1, "new", false);
  files.createTextFile("C:\\SUB\\Other.Txt", 2);
  // The list names no channel, yet the checks below need both files completed and channel 1 free
  // to be opened again.
  files.closeFiles({});
  files.commitAll();
  // An existing file keeps the spelling of its name on the host, while a new one is created in
  // upper case. OTHER.TXT appears although nothing was written to it.
  EXPECT_EQ(entries(root / "c" / "Sub"), (std::vector<std::string>{"Kv.Def", "OTHER.TXT"}));
  EXPECT_EQ(get(root / "c" / "Sub" / "Kv.Def"), "new");
  files.openForReading("C:/SUB/other.txt", 1);
  files.closeFiles({1});
}

TEST_F(FilesTest, ProbesOfWhatCannotBeReadFailAndNeverBlock) {
  put(root / "c" / "FILE", "x");
  // Opening a FIFO for reading waits for a writer, and none ever comes here. The kind of file
  // therefore has to be found out before the open, or this test would hang.
  ASSERT_EQ(::mkfifo((root / "c" / "PIPE").c_str(), 0666), 0);
  fs::create_symlink(root / "c" / "NOWHERE", root / "c" / "DANGLING");
  settings.drives['B' - 'A'] = "";
  settings.drives['D' - 'A'] = (root / "nodisk").string();
  struct Case {
    const char* name;
    int failure;
  } cases[] = {
      {"C:MISSING.COM", code::fileNotFound}, {"C:\\NODIR\\COMMAND.COM", code::pathNotFound},
      {"B:KVPR.OVR", code::notReady},        {"D:KVPR.OVR", code::notReady},
      {"E:KVPR.OVR", code::noSuchDrive},     {"C:SUB", code::pathAccess},
      {"C:PIPE", code::fileNotFound},        {"C:DANGLING", code::fileNotFound},
      {"C:..\\FILE", code::pathNotFound},
  };
  Files files(settings);
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { files.openForReading(c.name, 1); }), c.failure) << c.name;
    // A failed open must leave the channel free, so the same channel is used for a good file
    // straight after each failure.
    EXPECT_EQ(failureOf([&] { files.openForReading("C:FILE", 1); }), 0) << "after " << c.name;
    files.closeFiles({1});
  }
}

TEST_F(FilesTest, CopyFollowsTheRecordRules) {
  struct Case {
    size_t length;
    int failure;
  } cases[] = {{9000, 0},
               {10000, 0},
               {1, 0},
               {10001, code::fieldOverflow},
               {0, code::badArgument},
               {40000, code::badArgument}};
  for (const Case& c : cases) {
    std::string source = test::patterned(c.length, 'a');
    // Longer than every length that is accepted, so a copy that overwrote the old file in place
    // would leave a tail of it behind.
    std::string old = test::patterned(12000, 'q');
    put(root / "a" / "KVPR1.OVR", source);
    put(root / "c" / "kvpr1.ovr", old);
    Files files(settings);
    EXPECT_EQ(failureOf([&] { files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR"); }), c.failure)
        << c.length;
    // After a refused copy there is nothing to put in place, and commitAll must leave the old
    // target alone.
    files.commitAll();
    EXPECT_EQ(get(root / "c" / "kvpr1.ovr"), c.failure == 0 ? source : old) << c.length;
    EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"Sub", "kvpr1.ovr"}));
    // Both channels are free again.
    files.openForReading("A:KVPR1.OVR", 1);
    files.openForReading("C:KVPR1.OVR", 2);
  }
  put(root / "a" / "KVPR1.OVR", "x");
  Files files(settings);
  files.copyWholeFile("A:KVPR1.OVR", "C:\\SUB\\new.ovr");
  files.commitAll();
  EXPECT_EQ(entries(root / "c" / "Sub"), std::vector<std::string>{"NEW.OVR"});
}

TEST_F(FilesTest, ReadOnlyFileIsRefusedAtCreationEvenForRoot) {
  put(root / "c" / "KV.DEF", "working");
  // Root passes permission bits, and renaming over a file asks for rights on its directory, not on
  // the file. The host alone would let the replacement through, so the refusal has to come from
  // looking at the bits.
  fs::permissions(root / "c" / "KV.DEF", fs::perms(0444));
  put(root / "a" / "KVPR1.OVR", "x");
  Files files(settings);
  EXPECT_EQ(failureOf([&] { files.createTextFile("KV.DEF", 1); }), code::permissionDenied);
  EXPECT_EQ(failureOf([&] { files.copyWholeFile("A:KVPR1.OVR", "C:KV.DEF"); }),
            code::permissionDenied);
  EXPECT_EQ(get(root / "c" / "KV.DEF"), "working");
  EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "Sub"}));
  EXPECT_EQ(failureOf([&] { files.createTextFile("C:SUB", 1); }), code::pathAccess);
}

TEST_F(FilesTest, ADriveMountedReadOnlyIsWriteProtectedButReadable) {
  put(root / "a" / "KVPR1.OVR", "x");
  // The directory itself stays writable, so the refusals below can come only from this flag in the
  // drive map.
  settings.readOnly['A' - 'A'] = true;
  Files files(settings);
  EXPECT_EQ(failureOf([&] { files.createTextFile("A:KV.DEF", 1); }), code::permissionDenied);
  EXPECT_EQ(failureOf([&] { files.copyWholeFile("A:KVPR1.OVR", "A:COPY.OVR"); }),
            code::permissionDenied);
  files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR");
  files.commitAll();
  EXPECT_EQ(get(root / "c" / "KVPR1.OVR"), "x");
  EXPECT_EQ(entries(root / "a"), (std::vector<std::string>{"KVPR1.OVR"}));
}

TEST_F(FilesTest, AbandonedFilesLeaveTheOldOnesByteForByte) {
  std::string old = test::patterned(700, 'k');
  put(root / "c" / "KV.DEF", old);
  {
    Files files(settings);
    files.createTextFile("KV.DEF", 1);
    // With the line end this is 2002 bytes: three blocks of 512 are already in the replacement and
    // 466 bytes are in the buffer. Abandoning has to drop both.
    files.writeText(1, std::string(2000, 'n'), true);  // partly written out already
    files.createTextFile("A:NEW.DEF", 2);
    files.abandonAll();
    // The channels were already given up by abandonAll, so closing them must neither fail nor
    // complete anything. The create that follows shows that channel 1 can be used again.
    files.closeFiles({1, 2});
    EXPECT_EQ(get(root / "c" / "KV.DEF"), old);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, "lost", true);
  }  // the destructor abandons too
  EXPECT_EQ(get(root / "c" / "KV.DEF"), old);
  EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "Sub"}));
  EXPECT_TRUE(entries(root / "a").empty());
}

TEST_F(FilesTest, FailedWriteLeavesNothingHalfWritten) {
  put(root / "c" / "KV.DEF", "working");
  Files files(settings);
  files.createTextFile("KV.DEF", 1);
  // The 602 bytes fill one block, and writing it out is the first write. The fault strikes only
  // once, so the later failures come from Files remembering the loss, not from the host.
  host::testing::planFault(1, ENOSPC, Operation::write);
  EXPECT_EQ(failureOf([&] { files.writeText(1, std::string(600, 'x'), true); }), code::diskFull);
  // A file that lost text is never completed: later writes and the close fail as well.
  EXPECT_EQ(failureOf([&] { files.writeText(1, "more", true); }), code::diskFull);
  EXPECT_EQ(failureOf([&] { files.closeFiles({1}); }), code::diskFull);
  EXPECT_EQ(get(root / "c" / "KV.DEF"), "working");
  EXPECT_EQ(entries(root / "c"), (std::vector<std::string>{"KV.DEF", "Sub"}));
}

// Every host operation of a replacement, a copy and their commit fails in turn: each run either
// fails with a code and leaves both files exactly as before, or completes with both new; no
// temporary is left unless removing it was what failed.
TEST_F(FilesTest, EveryHostOperationFailingInTurnIsSafe) {
  const std::string oldDefinitions = "working\r\n", oldCopy = test::patterned(5000, 'o');
  const std::string source = test::patterned(3000, 's');
  // The Files lives inside the lambda, so its destructor also runs under the fault plan, before
  // the directory is looked at.
  auto run = [&] {
    Files files(settings);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, std::string(1500, 'n'), true);
    files.closeFiles({1});
    files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR");
    files.commitAll();
  };
  put(root / "a" / "KVPR1.OVR", source);
  // Counts operations of every kind in a run without faults, which sets how far the loop below
  // goes.
  host::testing::countOperations();
  put(root / "c" / "KV.DEF", oldDefinitions);
  run();
  const long operations = host::testing::operationsCounted();
  // Guards against a count that stayed near zero, with which the loop would check next to nothing
  // and still pass.
  ASSERT_GT(operations, 10);
  for (int error : {ENOSPC, EACCES, EIO, ENOENT}) {
    for (long n = 1; n <= operations; ++n) {
      put(root / "c" / "KV.DEF", oldDefinitions);
      put(root / "c" / "KVPR1.OVR", oldCopy);
      host::testing::planFault(n, error);
      int failure = failureOf(run);
      // Has to be fetched before clearFault, which forgets the operation that failed.
      std::optional<Operation> failed = host::testing::failedOperation();
      host::testing::clearFault();
      SCOPED_TRACE("errno " + std::to_string(error) + " at operation " + std::to_string(n));
      std::string definitions = get(root / "c" / "KV.DEF");
      std::string copy = get(root / "c" / "KVPR1.OVR");
      const std::string newDefinitions = std::string(1500, 'n') + "\r\n";
      // A fault need not make the run fail. What matters is that the outcome matches the code:
      // both files new with 0, both old with anything else.
      EXPECT_EQ(definitions, failure == 0 ? newDefinitions : oldDefinitions);
      EXPECT_EQ(copy, failure == 0 ? source : oldCopy);
      std::vector<std::string> names = entries(root / "c");
      std::vector<std::string> expected{"KV.DEF", "KVPR1.OVR", "Sub"};
      // A temporary's name begins with '.', so it sorts first. One extra entry is accepted, and
      // only when the failed operation was a removal.
      if (failed == Operation::remove && names.size() == 4 && names[0][0] == '.')
        names.erase(names.begin());
      EXPECT_EQ(names, expected);
      for (const std::string& name : entries(root / "c")) fs::remove_all(root / "c" / name);
      fs::create_directories(root / "c" / "Sub");
    }
  }
}

// A real file system of 16 KiB, for what permission bits cannot show when running as root.
class MountedFilesTest : public FilesTest {
 protected:
  // GTEST_SKIP returns from this helper only, not from the test that called it. Each test must
  // therefore ask IsSkipped() before going on.
  void mountSmall(bool readOnly) {
    fs::path disk = root / "disk";
    fs::create_directories(disk);
    if (std::string why = zd::testing::mountSmallDisk(disk.string(), "16k"); !why.empty())
      GTEST_SKIP() << why;
    // Set as soon as the mount stands, so that TearDown unmounts it even when the remount below
    // fails and the test is skipped.
    mounted = disk;
    // Has to come before the remount, after which nothing can be written to the disk.
    put(disk / "KV.DEF", "working");
    if (readOnly)
      if (std::string why = zd::testing::remountReadOnly(disk.string(), "16k"); !why.empty())
        GTEST_SKIP() << why;
    settings.drives['A' - 'A'] = disk.string();
  }
  void TearDown() override {
    // The disk is mounted inside the temporary directory, so it must be gone before that directory
    // is removed when the fixture is destroyed.
    if (!mounted.empty()) zd::testing::unmountSmallDisk(mounted.string());
    FilesTest::TearDown();
  }
  fs::path mounted;
};

TEST_F(MountedFilesTest, ReadOnlyDiskIsRefusedAtCreation) {
  mountSmall(true);
  if (IsSkipped()) return;
  Files files(settings);
  EXPECT_EQ(failureOf([&] { files.createTextFile("A:KV.DEF", 1); }), code::permissionDenied);
  // A new name has no old file whose bits could be looked at, so here the refusal depends on the
  // disk itself.
  EXPECT_EQ(failureOf([&] { files.createTextFile("A:NEW.DEF", 1); }), code::permissionDenied);
  EXPECT_EQ(get(mounted / "KV.DEF"), "working");
  EXPECT_EQ(entries(mounted), std::vector<std::string>{"KV.DEF"});
}

TEST_F(MountedFilesTest, FullDiskFailsWith61AndKeepsTheOldFile) {
  mountSmall(false);
  if (IsSkipped()) return;
  Files files(settings);
  files.createTextFile("A:KV.DEF", 1);
  int failure = failureOf([&] {
    // Up to 100200 bytes go to a disk of 16384, so a write fails long before the loop ends and the
    // close is not reached.
    for (int i = 0; i < 100; ++i) files.writeText(1, std::string(1000, 'x'), true);
    files.closeFiles({1});
  });
  EXPECT_EQ(failure, code::diskFull);
  // As the close was never reached, the unfinished replacement is removed here, before the listing
  // is checked.
  files.abandonAll();
  EXPECT_EQ(get(mounted / "KV.DEF"), "working");
  EXPECT_EQ(entries(mounted), std::vector<std::string>{"KV.DEF"});
}

}  // namespace
}  // namespace zd
