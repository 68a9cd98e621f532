#include "dos/drives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "model/failure.h"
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
  EXPECT_EQ(fresh.directory, (root / "c").string() + "/Dos");
}

TEST_F(DrivesTest, NamesWithoutDriveUseTheCurrentDrive) {
  settings.currentDrive = 'D';
  EXPECT_EQ(failureOf("KV.DEF"), code::notReady);
  settings.currentDrive = 'C';
  EXPECT_EQ(resolveName(settings, "\\DOS\\.\\..\\KV.DEF").directory, (root / "c").string());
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

TEST(FailureCodeOf, HostErrorsMapOntoFailureCodes) {
  struct Case {
    int error, failure;
  } cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70}, {ENOSPC, 61},
               {EDQUOT, 61}, {EMFILE, 67},  {ENFILE, 67}, {ELOOP, 75}, {EIO, 57},   {EINVAL, 57}};
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.error), c.failure) << c.error;
}

}  // namespace
}  // namespace zd
