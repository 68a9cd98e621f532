#include "dos/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "model/failure.h"
#include "testsupport/host_fault_plan.h"
#include "testsupport/temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "c" / "Dos");
    settings.drives['C' - 'A'] = (root / "c").string();
    settings.drives['D' - 'A'] = (root / "d").string();  // no such directory: no disk
  }
  void touch(const fs::path& path) { std::ofstream(path) << "x"; }
  int failureOf(std::string_view name) {
    try {
      resolveName(settings, name);
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  }

  test::TempDir temp{"drives"};
  fs::path root = temp.path();
  DriveMap settings;
};

TEST_F(DrivesTest, ExactMatchFirstThenFirstCaseInsensitiveInByteOrder) {
  touch(root / "c" / "abc");
  touch(root / "c" / "aBc");
  touch(root / "c" / "ABc");
  EXPECT_EQ(resolveName(settings, "C:aBc").entry, "aBc");
  EXPECT_EQ(resolveName(settings, "c:\\ABC").entry, "ABc");  // "ABc" < "aBc" < "abc"
  HostName fresh = resolveName(settings, "dos/new.txt");
  EXPECT_FALSE(fresh.exists);
  EXPECT_EQ(fresh.entry, "NEW.TXT");
  EXPECT_EQ(fresh.path, "Dos/NEW.TXT");
}

// However large the directory, a name that is there as written takes one look, not a reading
// of the directory; only a name in another case or a missing one reads it, once.
TEST_F(DrivesTest, AnExactNameIsFoundWithoutReadingTheDirectory) {
  touch(root / "c" / "Dos" / "COMMAND.COM");
  touch(root / "c" / "Dos" / "Kv.Def");
  struct Case {
    const char* name;
    long reads;
  } cases[] = {{"C:\\Dos\\COMMAND.COM", 0},
               {"C:\\DOS\\COMMAND.COM", 1},
               {"C:\\Dos\\KV.DEF", 1},
               {"C:\\Dos\\NEW.DEF", 1}};
  for (const Case& c : cases) {
    host::testing::countOperations(host::Operation::list);
    resolveName(settings, c.name);
    EXPECT_EQ(host::testing::operationsCounted(), c.reads) << c.name;
  }
  host::testing::clearFault();
}

TEST_F(DrivesTest, NamesWithoutDriveUseTheCurrentDrive) {
  settings.currentDrive = 'D';
  EXPECT_EQ(failureOf("KV.DEF"), code::notReady);
  settings.currentDrive = 'C';
  EXPECT_EQ(resolveName(settings, "\\DOS\\.\\..\\KV.DEF").path, "KV.DEF");
}

TEST_F(DrivesTest, UnreachableNamesFailWithTheirCodes) {
  touch(root / "c" / "FILE");
  fs::create_directories(root / "outside");
  fs::create_directory_symlink(root / "outside", root / "c" / "LINK");
  settings.drives['E' - 'A'] = "";
  struct Case {
    const char* name;
    int failure;
  } cases[] = {
      {"B:KV.DEF", code::noSuchDrive},
      {"1:KV.DEF", code::noSuchDrive},
      {"D:KV.DEF", code::notReady},
      {"E:KV.DEF", code::notReady},
      {"C:\\NONE\\KV.DEF", code::pathNotFound},
      {"C:FILE\\KV.DEF", code::pathNotFound},
      {"C:..\\KV.DEF", code::pathNotFound},
      {"C:\\DOS\\..\\..\\c\\KV.DEF", code::pathNotFound},
      {"C:LINK\\..\\..\\KV.DEF", code::pathNotFound},
      {"C:\\DOS\\", code::pathAccess},
      {"C:", code::pathAccess},
      {"C:..", code::pathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.name), c.failure) << c.name;
  EXPECT_EQ(failureOf(std::string_view("KV\0X", 4)), 64);
}

// Links are followed while they stay inside the drive, by the kernel's resolution and by the
// program's own alike; one that leads outside counts as missing, whether it is the last entry
// or a directory on the way.
TEST_F(DrivesTest, LinksLeadNowhereOutsideTheDrive) {
  fs::create_directories(root / "outside");
  touch(root / "outside" / "SECRET");
  touch(root / "c" / "real.def");
  touch(root / "c" / "Dos" / "COMMAND.COM");
  auto link = [&](const fs::path& target, const fs::path& name) {
    fs::create_symlink(target, root / "c" / name);
  };
  link("real.def", "INSIDE");
  link("Dos/../real.def", "ROUND");
  link("../real.def", "Dos/BACK");
  link("Dos", "SUBLINK");
  link("/etc/passwd", "ABSOLUTE");
  link(root / "c" / "real.def", "ABSIN");  // absolute, even though it names a place inside
  link("../outside/SECRET", "ESCAPE");
  link("Dos/../../outside/SECRET", "DETOUR");
  link("/", "ROOTDIR");
  link("../outside", "OUTDIR");
  link("LOOP", "LOOP");
  link("NOWHERE", "DANGLING");
  struct Case {
    const char* name;
    int failure;
    Leads leads;
    const char* path;
  } cases[] = {
      {"C:INSIDE", 0, Leads::file, "INSIDE"},
      {"C:ROUND", 0, Leads::file, "ROUND"},
      {"C:\\DOS\\BACK", 0, Leads::file, "Dos/BACK"},
      {"C:\\SUBLINK\\COMMAND.COM", 0, Leads::file, "SUBLINK/COMMAND.COM"},
      {"C:SUBLINK", 0, Leads::directory, "SUBLINK"},
      {"C:ABSOLUTE", 0, Leads::nothing, "ABSOLUTE"},
      {"C:ABSIN", 0, Leads::nothing, "ABSIN"},
      {"C:ESCAPE", 0, Leads::nothing, "ESCAPE"},
      {"C:DETOUR", 0, Leads::nothing, "DETOUR"},
      {"C:DANGLING", 0, Leads::nothing, "DANGLING"},
      {"C:LOOP", 0, Leads::loop, "LOOP"},
      {"C:ROOTDIR\\ETC\\PASSWD", code::pathNotFound, Leads::nothing, ""},
      {"C:OUTDIR\\SECRET", code::pathNotFound, Leads::nothing, ""},
      {"C:LOOP\\KV.DEF", code::pathAccess, Leads::nothing, ""},
  };
  for (bool own : {false, true}) {
    host::testing::resolveWithoutKernel(own);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (own ? " (own resolution)" : " (kernel)"));
      EXPECT_EQ(failureOf(c.name), c.failure);
      if (c.failure != 0) continue;
      HostName host = resolveName(settings, c.name);
      EXPECT_TRUE(host.exists);
      EXPECT_EQ(host.leads, c.leads);
      EXPECT_EQ(host.path, c.path);
    }
  }
  host::testing::resolveWithoutKernel(false);
}

// A drive with an overlay folder (as an emulator lays one over a mounted folder): reads find the
// overlay's file first, then the drive's own; writes always go to the overlay, in a copy of the
// drive's directory made for them.
TEST_F(DrivesTest, AnOverlayTakesTheWritesAndIsReadFirst) {
  fs::path base = root / "c";
  fs::path overlay = root / "overlay";
  fs::create_directories(overlay);
  settings.overlays['C' - 'A'] = overlay.string();
  touch(base / "BASE.TXT");
  touch(base / "BOTH.TXT");
  touch(overlay / "both.txt");
  touch(base / "Dos" / "SHELL.COM");
  auto rootOf = [](const HostName& name) {
    host::FileInfo info;
    EXPECT_EQ(host::infoOfFile(name.root, info), 0);
    return static_cast<ino_t>(info.identity.file);
  };
  auto inode = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
  };

  struct Case {
    const char* name;
    fs::path from;  // the folder the entry is found in
    bool exists;
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {"C:BASE.TXT", base, true, "BASE.TXT"},
           {"C:\\BOTH.TXT", overlay, true, "both.txt"},
           {"C:\\DOS\\SHELL.COM", base, true, "Dos/SHELL.COM"},
           {"C:\\NEW.TXT", base, false, "NEW.TXT"},
       }) {
    HostName read = resolveForReading(settings, c.name);
    EXPECT_EQ(rootOf(read), inode(c.from)) << c.name;
    EXPECT_EQ(read.exists, c.exists) << c.name;
    EXPECT_EQ(read.path, c.path) << c.name;
  }
  EXPECT_FALSE(fs::exists(overlay / "Dos"));  // reading made nothing

  for (const Case& c : std::vector<Case>{
           {"C:BASE.TXT", overlay, false, "BASE.TXT"},
           {"C:both.txt", overlay, true, "both.txt"},
           {"C:\\dos\\NEW.TXT", overlay, false, "Dos/NEW.TXT"},  // the drive's own case
       }) {
    HostName written = resolveForWriting(settings, c.name);
    EXPECT_EQ(rootOf(written), inode(c.from)) << c.name;
    EXPECT_EQ(written.exists, c.exists) << c.name;
    EXPECT_EQ(written.path, c.path) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(overlay / "Dos"));

  // A directory that neither has is missing, and nothing is made for it.
  try {
    resolveForWriting(settings, "C:\\NONE\\NEW.TXT");
    ADD_FAILURE() << "a missing directory was taken";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::pathNotFound);
  }
  EXPECT_FALSE(fs::exists(overlay / "NONE"));
  EXPECT_FALSE(fs::exists(overlay / "BASE.TXT"));
  EXPECT_EQ(resolveName(settings, "C:BOTH.TXT").path, "BOTH.TXT");  // the drive itself, as before
}

}  // namespace
}  // namespace zd
