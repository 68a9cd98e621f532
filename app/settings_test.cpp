/*
 * Checks readSettings without touching the real environment: read wraps a map of variables in the
 * lookup function, and wrong returns the message of a refused setting. The first tests cover
 * single variables, their defaults and their errors. The last one combines options, variables and
 * a DOSBox configuration, with real folders in a temporary directory, to show which source wins
 * for each drive.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "testsupport/temp_dir.h"

namespace zd {
namespace {

// A name not in the map gives nullptr, as for an unset variable, while one mapped to "" gives an
// empty string. The pointers stay valid because the map outlives the call.
Settings read(const std::map<std::string, std::string>& variables, const Options& options = {}) {
  return readSettings(
      [&](const char* name) -> const char* {
        auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
      },
      options);
}

// Gives "" when the settings are accepted, so a case that should fail but does not is caught by
// the searches in its message.
std::string wrong(const std::map<std::string, std::string>& variables) {
  try {
    read(variables);
  } catch (const WrongSetting& setting) {
    return setting.message;
  }
  return "";
}

TEST(Settings, Defaults) {
  Settings settings = read({});
  EXPECT_EQ(settings.display, std::nullopt);
  EXPECT_EQ(settings.driveMap.currentDrive, 'C');
  // Compared with the directory the test runs in, so the result does not depend on where it is
  // started.
  EXPECT_EQ(settings.driveMap.drives['C' - 'A'], std::filesystem::current_path().string());
  EXPECT_EQ(settings.driveMap.drives['A' - 'A'], std::nullopt);
  EXPECT_EQ(settings.recordPath, "");
  EXPECT_EQ(settings.palette, Palette::pc);
}

TEST(Settings, ValuesAreReadCaseInsensitivelyAndEmptyIsUnset) {
  Settings settings = read({{"ZIDODUVA_DISPLAY", "Hercules"},
                            {"ZIDODUVA_CURRENT_DRIVE", "b"},
                            {"ZIDODUVA_RECORD", "keys.txt"}});
  EXPECT_EQ(settings.display, DisplayKind::hercules);
  EXPECT_EQ(settings.driveMap.currentDrive, 'B');
  EXPECT_EQ(settings.recordPath, "keys.txt");
  EXPECT_EQ(read({{"ZIDODUVA_DISPLAY", "MONO"}}).display, DisplayKind::mono);
  // For the display and the current drive an empty value acts as unset, so no error is raised and
  // the defaults stay.
  EXPECT_EQ(read({{"ZIDODUVA_DISPLAY", ""}, {"ZIDODUVA_CURRENT_DRIVE", ""}}).display, std::nullopt);
  EXPECT_EQ(read({{"ZIDODUVA_CURRENT_DRIVE", ""}}).driveMap.currentDrive, 'C');
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", "Terminal"}}).palette, Palette::terminal);
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", "PC"}}).palette, Palette::pc);
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", ""}}).palette, Palette::pc);
}

TEST(Settings, DriveVariables) {
  // Drive B names a directory that does not exist and is still accepted: a missing path is not
  // refused when the settings are read.
  Settings settings = read({{"ZIDODUVA_DRIVE_A", ""},
                            {"ZIDODUVA_DRIVE_B", "/no/such/directory"},
                            {"ZIDODUVA_DRIVE_C", "/tmp"}});
  EXPECT_EQ(settings.driveMap.drives[0], "");  // a drive with no disk
  EXPECT_EQ(settings.driveMap.drives[1], "/no/such/directory");
  EXPECT_EQ(settings.driveMap.drives[2], "/tmp");
  // An empty variable maps C: to no disk, so the fallback to the working directory must not apply.
  EXPECT_EQ(read({{"ZIDODUVA_DRIVE_C", ""}}).driveMap.drives[2], "");
}

TEST(Settings, WrongSettingsNameTheVariableAndWhatItAccepts) {
  test::TempDir temp("settings");
  // A FIFO exists but is neither a directory nor an image, which makes it a path that is refused
  // at once, unlike a missing one.
  std::string fifo = (temp / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::map<std::string, std::string> variables;
    std::string named, accepts;
  };
  // The cases include near misses: " vga" fails for its leading blank, "C:" for its second
  // character, and "/dev/null@1" shows that a partition suffix does not let a device through.
  for (const Case& c : std::vector<Case>{
           {{{"ZIDODUVA_DISPLAY", "svga"}}, "ZIDODUVA_DISPLAY", "vga, ega, cga, hercules or mono"},
           {{{"ZIDODUVA_DISPLAY", " vga"}}, "ZIDODUVA_DISPLAY", "vga"},
           {{{"ZIDODUVA_CURRENT_DRIVE", "C:"}}, "ZIDODUVA_CURRENT_DRIVE", "A to Z"},
           {{{"ZIDODUVA_CURRENT_DRIVE", "1"}}, "ZIDODUVA_CURRENT_DRIVE", "A to Z"},
           {{{"ZIDODUVA_DRIVE_D", fifo}}, "ZIDODUVA_DRIVE_D", "directory, an image file"},
           {{{"ZIDODUVA_DRIVE_D", "/dev/null@1"}}, "ZIDODUVA_DRIVE_D", "image file"},
           {{{"ZIDODUVA_PALETTE", "ansi"}}, "ZIDODUVA_PALETTE", "pc or terminal"},
       }) {
    std::string message = wrong(c.variables);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find(c.accepts), std::string::npos) << message;
    // The message must stay a single line.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(Settings, DrivesComeFromOptionsThenVariablesThenTheDosboxConfiguration) {
  test::TempDir temp("settings");
  // Each folder is named after the source that maps it, so a wrong order of precedence shows in
  // the path that comes out.
  for (const char* folder : {"conf-a", "conf-b", "conf-c", "conf-d", "env-b", "option-a"})
    temp.folder(folder);
  temp.write("disk.img", std::string(1474560, '\0'));
  temp.write("dosbox.conf",
             "[autoexec]\nmount a conf-a\nmount b conf-b\nmount c conf-c\n"
             "mount d conf-d -t cdrom\nimgmount e disk.img -t floppy\nd:\n");
  Options options;
  options.dosboxConf = (temp / "dosbox.conf").string();
  options.drives[0] = (temp / "option-a").string();
  options.drives[5] = "";  // F: no disk, though nothing else maps it
  // A: is mapped by an option and the configuration, B: by a variable and the configuration, and
  // C:, D: and E: by the configuration alone.
  Settings settings = read({{"ZIDODUVA_DRIVE_B", (temp / "env-b").string()}}, options);
  const DriveMap& map = settings.driveMap;
  EXPECT_EQ(map.drives[0], (temp / "option-a").string());
  EXPECT_EQ(map.drives[1], (temp / "env-b").string());
  EXPECT_EQ(map.drives[2], (temp / "conf-c").string());  // the configuration maps C: too
  EXPECT_EQ(map.drives[3], (temp / "conf-d").string());
  EXPECT_EQ(map.drives[4], (temp / "disk.img").string());
  EXPECT_EQ(map.drives[5], "");
  EXPECT_EQ(map.drives[6], std::nullopt);
  // The list sets the first four entries and leaves the other 22 false, so D:, mounted as a cdrom,
  // is the one read-only drive; the floppy image on E: is not.
  EXPECT_EQ(map.readOnly, (std::array<bool, 26>{false, false, false, true}));
  // Comes from the line "d:" at the end of the configuration, as no variable sets the current
  // drive in this call.
  EXPECT_EQ(map.currentDrive, 'D');
  // The configuration's lines for A: and B: gave way, each said once with what maps the drive.
  const std::string conf = "zidoduva: " + (temp / "dosbox.conf").string();
  EXPECT_EQ(settings.warnings,
            (std::vector<std::string>{conf + ":2: mount A: skipped, as --drive A maps the drive",
                                      conf + ":3: mount B: skipped, as ZIDODUVA_DRIVE_B maps the "
                                             "drive"}));
  // The same configuration still says "d:", so E shows that the variable is the stronger source.
  EXPECT_EQ(read({{"ZIDODUVA_CURRENT_DRIVE", "e"}}, options).driveMap.currentDrive, 'E');

  options.dosboxConf = (temp / "missing.conf").string();
  try {
    read({}, options);
    // Reached only if nothing was thrown; without it the test would pass silently when the missing
    // file is accepted.
    ADD_FAILURE() << "a missing configuration was taken";
  } catch (const WrongSetting& wrong) {
    EXPECT_NE(wrong.message.find("missing.conf"), std::string::npos) << wrong.message;
  }
}

}  // namespace
}  // namespace zd
