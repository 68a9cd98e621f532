#include "testsupport/dosbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "testsupport/fat_image.h"
#include "testsupport/temp_dir.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every byte value, CR LF pairs and Ctrl-Z included, over more than one cluster: a copy in text
// mode or one that stops at a cluster's end shows.
std::string binaryContent(size_t size) {
  std::string content;
  for (size_t i = 0; i < size; ++i) content += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return content + "\r\n\x1a" + "end";
}

TEST(DosboxHarness, CopiesFromAHostFolderAndAFloppyImageByteForByte) {
  if (!findDosbox()) GTEST_SKIP() << "dosbox is not installed";
  TempDir work("dosbox-test");
  std::string definitions = "TITLE=Typical\r\nDRIVE=C\r\n";
  std::string overlay = binaryContent(3000);
  work.write("host files/kv.def", definitions);  // DOSBox finds a lower-case name too
  fs::path overlayFile = work.write("overlay.bin", overlay);
  fs::path image = work.path() / "floppy.img";
  makeFloppyImage(image, {{"KVPR01AB.OVR", overlayFile}});
  fs::path out = work.folder("out");

  DosboxSession session;
  session.mounts = {{'C', work.path() / "host files", DosboxMedium::directory},
                    {'A', image, DosboxMedium::floppyImage},
                    {'D', out, DosboxMedium::directory}};
  session.commands = {"COPY C:\\KV.DEF D:\\", "COPY A:\\KVPR01AB.OVR D:\\", "DIR A: > D:\\DIR.TXT"};
  DosboxResult result = runDosbox(session);

  ASSERT_FALSE(result.timedOut) << result.out << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"DIR.TXT", "KV.DEF", "KVPR01AB.OVR"}))
      << result.config;
  EXPECT_EQ(readWhole(out / "KV.DEF"), definitions);
  EXPECT_EQ(readWhole(out / "KVPR01AB.OVR"), overlay);
  std::string listing = readWhole(out / "DIR.TXT");
  EXPECT_NE(listing.find("KVPR01AB OVR"), std::string::npos) << listing;
  EXPECT_NE(listing.find("3,006"), std::string::npos) << listing;  // the overlay's size
}

TEST(DosboxHarness, ARunThatDoesNotEndIsKilledAtItsTimeLimit) {
  if (!findDosbox()) GTEST_SKIP() << "dosbox is not installed";
  DosboxSession session;
  session.commands = {"PAUSE"};  // waits for a key that never comes
  // Killing is what is tested, not how far DOSBox got: a short limit does.
  session.timeoutSeconds = 0.5;
  auto start = std::chrono::steady_clock::now();
  DosboxResult result = runDosbox(session);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(DosboxHarness, RefusesAPathItCannotQuoteForDosbox) {
  DosboxSession session;
  session.mounts = {{'C', "/a\"b", DosboxMedium::directory}};
  EXPECT_THROW(dosboxConfig(session), std::invalid_argument);
}

}  // namespace
}  // namespace zd::test
