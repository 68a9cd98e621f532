// The file layer on the Windows host: what a run writes into a drive's folder.

#include "dos/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/failure.h"
#include "testsupport/host_fault_plan.h"
#include "testsupport/patterns.h"
#include "testsupport/temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using host::Operation;

class WindowsDriveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.folder("a");
    temp.folder("c/Sub");
    drives.drives['A' - 'A'] = (temp / "a").string();
    drives.drives['C' - 'A'] = (temp / "c").string();
  }
  void TearDown() override { host::testing::clearFault(); }

  std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  template <class Step>
  static int failureOf(Step&& step) {
    try {
      step();
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  }

  test::TempDir temp{"windrive"};
  DriveMap drives;
};

TEST_F(WindowsDriveFiles, ACopyKeepsEveryByte) {
  for (const std::string& bytes :
       {std::string("\x1a"), std::string("\r\n"), std::string("\n\n\r"),
        std::string("MZ\r\n\x1a\0\0\0\xff\xff", 10), test::patterned(10000, 'k')}) {
    temp.write("a/KVPR1.OVR", bytes);
    Files files(drives);
    files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR");
    files.commitAll();
    EXPECT_EQ(test::readWhole(temp / "c" / "KVPR1.OVR"), bytes) << bytes.size();
  }
}

TEST_F(WindowsDriveFiles, DeviceNamesAreNeitherReadNorWritten) {
  for (const std::string name : {"CON", "NUL", "AUX.DEF", "PRN", "COM1", "LPT2.OVR"}) {
    SCOPED_TRACE(name);
    Files files(drives);
    EXPECT_EQ(failureOf([&] { files.openForReading("C:" + name, 1); }), code::fileNotFound);
    EXPECT_NE(failureOf([&] {
                files.createTextFile("C:" + name, 2);
                files.writeText(2, "text", true);
                files.closeFiles({2});
                files.commitAll();
              }),
              0);
  }
  EXPECT_EQ(entries(temp / "c"), std::vector<std::string>{"Sub"});
}

// Windows cannot swap two names, so the old file is kept under a second name until the new one
// stands: whichever host operation fails, each file is the old one or the new one, and nothing
// of the run is left beside them.
TEST_F(WindowsDriveFiles, AReplacementStoppedAtAnyStepLeavesTheOldFileOrTheNew) {
  const std::string oldDefinitions = "working\r\n", oldCopy = test::patterned(5000, 'o');
  const std::string source = test::patterned(3000, 's');
  const std::string newDefinitions = std::string(1500, 'n') + "\r\n";
  auto run = [&] {
    Files files(drives);
    files.createTextFile("KV.DEF", 1);
    files.writeText(1, std::string(1500, 'n'), true);
    files.closeFiles({1});
    files.copyWholeFile("A:KVPR1.OVR", "C:KVPR1.OVR");
    files.commitAll();
  };
  auto reset = [&] {
    for (const std::string& name : entries(temp / "c")) fs::remove_all(temp / "c" / name);
    temp.folder("c/Sub");
    temp.write("c/KV.DEF", oldDefinitions);
    temp.write("c/KVPR1.OVR", oldCopy);
  };
  temp.write("a/KVPR1.OVR", source);
  reset();
  host::testing::countOperations();
  run();
  const long operations = host::testing::operationsCounted();
  host::testing::clearFault();
  ASSERT_GT(operations, 10);
  for (int error : {ENOSPC, EACCES, EIO}) {
    for (long n = 1; n <= operations; ++n) {
      reset();
      host::testing::planFault(n, error);
      int failure = failureOf(run);
      host::testing::clearFault();
      SCOPED_TRACE("errno " + std::to_string(error) + " at operation " + std::to_string(n));
      EXPECT_EQ(test::readWhole(temp / "c" / "KV.DEF"),
                failure == 0 ? newDefinitions : oldDefinitions);
      EXPECT_EQ(test::readWhole(temp / "c" / "KVPR1.OVR"), failure == 0 ? source : oldCopy);
      std::vector<std::string> names = entries(temp / "c");
      // A second name that could not be removed is a leftover a later run clears, never a
      // file in the old one's place.
      std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });
      EXPECT_EQ(names, (std::vector<std::string>{"KV.DEF", "KVPR1.OVR", "Sub"}));
    }
  }
}

}  // namespace
}  // namespace zd
