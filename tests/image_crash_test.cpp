// A whole floppy installation onto a disk image, stopped at every write and sync of the image
// files in turn, as if the machine died there: afterwards fsck.fat finds nothing worse than lost
// clusters, and each file the run writes is the old one or the new one, complete, the new ones
// in the order the run puts them in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/sequence.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dos/block_device.h"
#include "dos/drive_map.h"
#include "dos/files.h"
#include "testsupport/fat_image.h"
#include "testsupport/image_file_stops.h"
#include "testsupport/patterns.h"
#include "testsupport/temp_dir.h"
#include "testsupport/typical_definitions.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::withoutSpeedFigures;

class ImageCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = test::missingFatTools({"mformat", "mcopy", "mtype", "fsck.fat"});
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
    test::makeFloppyImage(pristine, hostFiles("a", before));
    test::makeFloppyImage(support, hostFiles("b", supportFiles));
    settings.drives[0] = program.string();
    settings.drives[1] = support.string();
  }
  void TearDown() override { fat::testing::clearFileDevicePlan(); }

  std::vector<std::pair<std::string, fs::path>> hostFiles(
      const std::string& folder, const std::map<std::string, std::string>& files) {
    std::vector<std::pair<std::string, fs::path>> paths;
    paths.reserve(files.size());
    for (const auto& [name, bytes] : files)
      paths.emplace_back(name, temp.write(fs::path(folder) / name, bytes));
    return paths;
  }

  // Every default for an Epson FX onto A:, from the pristine image; nullopt when the device
  // stopped the run, otherwise its status.
  std::optional<int> install() {
    fs::copy_file(pristine, program, fs::copy_options::overwrite_existing);
    std::string transcript;
    ScriptedFrontEnd front("\r\r\r\r\r\r\r", &transcript);
    Console console(front, DisplayKind::vga, "DRIVE A");
    Files files(settings);
    try {
      return runInterview(console, files).status;
    } catch (const fat::DeviceStopped&) {
      return std::nullopt;
    }
  }

  // What mtype finds of each file the run writes, nullopt for a missing one.
  std::map<std::string, std::optional<std::string>> written() const {
    std::map<std::string, std::optional<std::string>> found;
    for (const std::string& name : order) found[name] = test::mtype(program.string(), name);
    return found;
  }

  test::TempDir temp{"image-crash"};
  const fs::path pristine = temp / "pristine.img";
  const fs::path program = temp / "program.img";
  const fs::path support = temp / "support.img";
  // An old KV.DEF and an older, longer support file; a file of the user's that the run leaves.
  const std::map<std::string, std::string> before{
      {"KV.DEF", "old definitions\r\n" + std::string(3000, 'o') + "\r\n"},
      {"KVPR01AB.OVR", test::patterned(9000, 'p')},
      {"README.TXT", "the user's own\r\n"}};
  const std::map<std::string, std::string> supportFiles{
      {"KVPR01AB.OVR", test::patterned(4000, 'x')},
      {"KVPR11AB.OVR", test::patterned(3000, 'y')},
      {"KVPR16AB.OVR", test::patterned(2000, 'z')}};
  // The files the run writes, in the order it puts them in place.
  const std::vector<std::string> order{"KV.DEF", "KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"};
  DriveMap settings;
};

TEST_F(ImageCrash, FloppyInstallationSurvivesAStopAtEveryWriteAndSync) {
  fat::testing::countFileDeviceEvents();
  std::optional<int> clean = install();
  const long events = fat::testing::fileDeviceEvents();
  fat::testing::clearFileDevicePlan();
  ASSERT_EQ(clean, 0);
  ASSERT_EQ(test::fsckComplaints(program), "");
  std::map<std::string, std::optional<std::string>> fresh = written();
  ASSERT_TRUE(fresh["KV.DEF"]);
  EXPECT_EQ(fresh["KV.DEF"]->substr(0, 4), ".ID ");
  for (const auto& [name, bytes] : supportFiles) ASSERT_EQ(fresh[name], bytes) << name;
  // Four files staged (data, two FAT copies, a sync), switched (entry, sync), and the two old
  // chains freed (two FAT copies, a sync).
  ASSERT_GE(events, 4 * 4 + 4 * 2 + 2 * 3);
  const fs::path supportBefore = temp / "support-before.img";
  fs::copy_file(support, supportBefore);

  long passed = 0, stoppedRuns = 0, newDefinitions = 0;
  for (long event = 1; event <= events; ++event) {
    SCOPED_TRACE("stopped at write or sync " + std::to_string(event) + " of " +
                 std::to_string(events));
    fat::testing::stopFileDevicesAt(event);
    std::optional<int> status = install();
    EXPECT_TRUE(fat::testing::fileDevicesStopped());
    fat::testing::clearFileDevicePlan();

    EXPECT_EQ(test::fsckComplaintsBeyondLostClusters(program), "");
    std::map<std::string, std::optional<std::string>> found = written();
    // The files switched before the stop are new, complete; the rest as they were.
    size_t switched = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const std::string& name = order[k];
      const std::optional<std::string>& seen = found[name];
      bool asNew = seen && (name == "KV.DEF"
                                ? withoutSpeedFigures(*seen) == withoutSpeedFigures(*fresh[name])
                                : seen == fresh[name]);
      std::optional<std::string> old;
      if (before.count(name) != 0) old = before.at(name);
      if (asNew && switched == k) {
        ++switched;
        continue;
      }
      EXPECT_TRUE(seen == old) << name << " holds "
                               << (seen ? std::to_string(seen->size()) + " bytes" : "nothing")
                               << ", neither the old file nor the new one in its turn";
    }
    EXPECT_EQ(test::mtype(program.string(), "README.TXT"), before.at("README.TXT"));
    if (status) {
      // Only freeing the old chains was left to do, and that may stop without harm.
      EXPECT_EQ(*status, 0);
      EXPECT_EQ(switched, order.size());
    } else {
      ++stoppedRuns;
    }
    if (switched > 0) ++newDefinitions;
    if (HasFailure()) break;  // the first stop that breaks a rule is the one to mend
    ++passed;
  }
  EXPECT_TRUE(test::sameContent(support, supportBefore));
  std::cout << "[ crashes  ] floppy installation onto an image: " << events
            << " writes and syncs in a clean run, " << passed << " stops passed, " << stoppedRuns
            << " of them ending the run, " << newDefinitions << " with the new KV.DEF\n";
  EXPECT_EQ(passed, events);
  // The stops fall before the first switch and after it.
  EXPECT_GT(newDefinitions, 0);
  EXPECT_LT(newDefinitions, events);
}

}  // namespace
}  // namespace zd
