// Whole runs with a DOSBox configuration as its users write it: an overlay folder over drive C:,
// the display of the emulated machine, and lines the program passes over with a warning.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "testsupport/typical_definitions.h"

namespace {

namespace fs = std::filesystem;
using zd::test::ProgramRun;
using zd::test::readWhole;
using zd::test::RunOptions;
using zd::test::RunResult;
using zd::test::TempDir;

const std::string kAllDefaults = "\r\r\r\r\r\r\r";

RunResult runWithConfig(ProgramRun& program, const fs::path& conf,
                        std::vector<std::pair<std::string, std::optional<std::string>>> environment,
                        std::string keys = kAllDefaults) {
  RunOptions options;
  options.arguments = {"--dosbox-conf", conf.string(), "DRIVE", "C"};
  // ProgramRun maps C: through the environment, which would come before the configuration.
  options.environment = {{"ZIDODUVA_DRIVE_C", std::nullopt}};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.input = std::move(keys);
  RunResult run = program.run(options);
  EXPECT_FALSE(run.timedOut);
  return run;
}

// DOSBox shows drive C: as the overlay laid over the base: the new KV.DEF must land in the
// overlay, where the emulator looks first, and the base must stay as it was.
TEST(DosboxSetup, AnOverlayDriveTakesTheDefinitionsAndIsReadFirst) {
  TempDir temp{"overlay"};
  fs::path base = temp.folder("base");
  fs::path overlay = temp.folder("overlay");
  const std::string old = "the old definitions\r\n";
  temp.write("base/KV.DEF", old);
  temp.write("base/DOS/COMMAND.COM", "the base's shell");
  fs::path conf =
      temp.write("dosbox.conf", "[autoexec]\nmount c base\nmount c overlay -t overlay\nc:\n");

  ProgramRun program;
  RunResult run = runWithConfig(program, conf, {});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWhole(base / "KV.DEF"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 2);
  std::string written = readWhole(overlay / "KV.DEF");
  // The shell was found in the base, beneath the overlay.
  EXPECT_NE(written.find("~RU C:\\DOS\\COMMAND.COM\r\n"), std::string::npos) << written;

  // A shell in the overlay is found before the base's, and the overlay's KV.DEF is replaced.
  temp.write("overlay/COMMAND.COM", "the overlay's shell");
  run = runWithConfig(program, conf, {});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  written = readWhole(overlay / "KV.DEF");
  EXPECT_NE(written.find("~RU C:\\COMMAND.COM\r\n"), std::string::npos) << written;
  EXPECT_EQ(readWhole(base / "KV.DEF"), old);
}

// machine= of the configuration gives the run of that display, as ZIDODUVA_DISPLAY would; the
// variable still comes first.
TEST(DosboxSetup, TheEmulatedMachineGivesTheDisplay) {
  TempDir temp{"machine"};
  temp.folder("c");
  temp.write("c/COMMAND.COM", "shell");
  auto runOn = [&](const std::string& machine, std::optional<std::string> display) {
    fs::path conf =
        temp.write("dosbox.conf", "[dosbox]\nmachine=" + machine + "\n[autoexec]\nmount c c\n");
    ProgramRun program;
    RunResult run =
        runWithConfig(program, conf, {{"ZIDODUVA_DISPLAY", display}}, std::string(20, '\r'));
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    return std::make_pair(zd::test::withoutSpeedFigures(readWhole(temp.path() / "c/KV.DEF")),
                          run.out);
  };
  auto hercules = runOn("vgaonly", "hercules");
  auto vga = runOn("vgaonly", std::nullopt);
  ASSERT_NE(hercules.first, vga.first) << "the displays give the same file";
  EXPECT_EQ(runOn("hercules", std::nullopt), hercules);
  EXPECT_EQ(runOn("HERCULES", ""), hercules);  // an empty variable counts as unset
  EXPECT_EQ(runOn("hercules", "vga"), vga);
}

// Lines for drives that --drive or the environment maps are passed over, even when they name
// nothing; the run goes on, and standard error names each skipped line.
TEST(DosboxSetup, LinesForDrivesMappedElsewhereAreSkippedWithAWarning) {
  TempDir temp{"mapped"};
  fs::path c = temp.folder("c");
  temp.write("c/COMMAND.COM", "shell");
  fs::path conf =
      temp.write("dosbox.conf", "[autoexec]\nmount c /no/such/folder\nimgmount 2 hd.img\n");
  ProgramRun program;
  RunOptions options;
  options.arguments = {"--drive", "C=" + c.string(), "--dosbox-conf", conf.string(), "DRIVE", "C"};
  options.input = kAllDefaults;
  RunResult run = program.run(options);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(run.err, "zidoduva: " + conf.string() +
                         ":2: mount C: skipped, as --drive C maps the drive\n"
                         "zidoduva: " +
                         conf.string() +
                         ":3: imgmount 2: a disk without a drive letter (a BIOS disk number or "
                         "-fs none), which this program cannot use; the line is skipped\n");
  EXPECT_TRUE(fs::exists(c / "KV.DEF"));

  // Without the mapping, the missing folder is a wrong setting.
  options.arguments = {"--dosbox-conf", conf.string(), "DRIVE", "C"};
  options.environment = {{"ZIDODUVA_DRIVE_C", std::nullopt}};
  run = program.run(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(":2: mount C: no such directory \"/no/such/folder\""), std::string::npos)
      << run.err;
}

}  // namespace
