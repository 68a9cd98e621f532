// The emulator as the client: DOSBox mounts the very drives a whole run configured (host folders,
// floppy images, a hard-disk image) and reads back KV.DEF and the support files byte for byte.
// The runs take their drives from the same DOSBox configuration that DOSBox then starts with.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/dosbox.h"
#include "testsupport/fat_image.h"
#include "testsupport/process.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// What the support disk holds for an Epson FX: every byte value, line ends and end-of-file marks
// that a text-mode copy would change.
std::map<std::string, std::string> supportFiles() {
  std::string large(10000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + 3) % 256);
  return {{"KVPR01AB.OVR", large}, {"KVPR11AB.OVR", "\x1a"}, {"KVPR16AB.OVR", "MZ\r\n\x1a\0\xff"}};
}

const std::vector<std::string> kInstalled = {"KV.DEF", "KVPR01AB.OVR", "KVPR11AB.OVR",
                                             "KVPR16AB.OVR"};

class Emulator : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!findDosbox()) GTEST_SKIP() << "dosbox is not installed";
  }

  // A drive as a folder or an image holding the files given.
  DosboxMount prepare(char letter, DosboxMedium medium,
                      const std::map<std::string, std::string>& content) {
    std::vector<std::pair<std::string, fs::path>> files;
    files.reserve(content.size());
    for (const auto& [name, bytes] : content)
      files.emplace_back(name, temp.write("content/" + std::string(1, letter) + "/" + name, bytes));
    fs::path path = temp / std::string(1, letter);
    if (medium == DosboxMedium::directory) {
      for (const auto& [name, host] : files) {
        fs::create_directories((path / name).parent_path());
        fs::copy_file(host, path / name);
      }
      fs::create_directories(path);
    } else if (medium == DosboxMedium::floppyImage) {
      path += ".img";
      makeFloppyImage(path, files);
    } else {
      path += ".img";
      makeHardDiskImage(path, 20, 16, files);
    }
    return {letter, path, medium};
  }

  // DOSBox copies these files of a drive into a folder of the test's; their contents by name.
  std::map<std::string, std::string> readBack(const DosboxSession& drives, char letter,
                                              const std::vector<std::string>& names) {
    DosboxSession check = drives;
    fs::path out = temp.folder("out");
    check.mounts.push_back({'D', out, DosboxMedium::directory});
    for (const std::string& name : names)
      check.commands.push_back("COPY " + std::string(1, letter) + ":\\" + name + " D:\\");
    DosboxResult read = runDosbox(check);
    EXPECT_FALSE(read.timedOut) << read.config;
    std::map<std::string, std::string> found;
    for (const std::string& name : names) {
      fs::path copied = out / name.substr(name.rfind('\\') + 1);
      if (fs::exists(copied)) found[name] = readWhole(copied);
    }
    return found;
  }

  TempDir temp{"emulator"};
};

class FloppyInstallation : public Emulator, public ::testing::WithParamInterface<DosboxMedium> {};

// zidoduva --dosbox-conf dosbox.conf DRIVE A, with A: the program disk and B: the support disk.
TEST_P(FloppyInstallation, DosboxReadsTheDefinitionsAndTheSupportFiles) {
  DosboxSession drives;
  drives.mounts = {prepare('A', GetParam(), {}), prepare('B', GetParam(), supportFiles())};
  fs::path conf = temp.write("dosbox.conf", dosboxConfig(drives));

  ProgramRun program;
  RunOptions options;
  options.arguments = {"--dosbox-conf", conf.string(), "DRIVE", "A"};
  options.input = "\r\r\r\r\r\r\r";  // every default: an Epson FX, a floppy installation
  RunResult run = program.run(options);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  ASSERT_NE(run.out.find("The SKARVEL Definitions/Defaults file is:  A:KV.DEF"), std::string::npos)
      << run.out;

  std::map<std::string, std::string> found = readBack(drives, 'A', kInstalled);
  ASSERT_EQ(found.size(), kInstalled.size());
  const std::string& definitions = found["KV.DEF"];
  EXPECT_EQ(definitions.substr(0, 4), ".ID ") << definitions;
  EXPECT_NE(definitions.find(".SM 4 F4  DOS Shell         ~RU \\COMMAND.COM\r\n"),
            std::string::npos)
      << definitions;
  for (const auto& [name, bytes] : supportFiles()) EXPECT_EQ(found[name], bytes) << name;
  if (GetParam() == DosboxMedium::directory) {
    EXPECT_EQ(definitions, readWhole(drives.mounts[0].path / "KV.DEF"));
  }
}

INSTANTIATE_TEST_SUITE_P(Media, FloppyInstallation,
                         ::testing::Values(DosboxMedium::directory, DosboxMedium::floppyImage),
                         [](const ::testing::TestParamInfo<DosboxMedium>& param) {
                           return param.param == DosboxMedium::directory ? "Folders"
                                                                         : "FloppyImages";
                         });

// zidoduva --drive C=hd.img DRIVE C: a PC emulator's hard disk, found through its partition
// table, with the command processor in C:\DOS.
TEST_F(Emulator, DosboxReadsTheDefinitionsOfAHardDiskInstallationInAnImage) {
  const std::string old = "an old configuration\r\n";
  DosboxSession drives;
  drives.mounts = {
      prepare('C', DosboxMedium::hardDiskImage, {{"DOS/COMMAND.COM", "shell"}, {"KV.DEF", old}})};

  ProgramRun program;
  RunOptions options;
  options.arguments = {"--drive", "C=" + drives.mounts[0].path.string(), "DRIVE", "C"};
  options.input = "\r\r\r\r\r\r\r";
  RunResult run = program.run(options);
  ASSERT_EQ(run.status, 0) << run.err << run.out;

  std::map<std::string, std::string> found = readBack(drives, 'C', {"KV.DEF", "DOS\\COMMAND.COM"});
  EXPECT_EQ(found["DOS\\COMMAND.COM"], "shell");
  EXPECT_NE(found["KV.DEF"].find(".SM 4 F4  DOS Shell         ~RU C:\\DOS\\COMMAND.COM\r\n"),
            std::string::npos)
      << found["KV.DEF"];
}

}  // namespace
}  // namespace zd::test
