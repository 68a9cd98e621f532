#include "app/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "testsupport/temp_dir.h"

namespace zd {
namespace {

Settings read(const std::map<std::string, std::string>& variables) {
  return readSettings([&](const char* name) -> const char* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  });
}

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
  EXPECT_EQ(read({{"ZIDODUVA_DISPLAY", ""}, {"ZIDODUVA_CURRENT_DRIVE", ""}}).display, std::nullopt);
  EXPECT_EQ(read({{"ZIDODUVA_CURRENT_DRIVE", ""}}).driveMap.currentDrive, 'C');
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", "Terminal"}}).palette, Palette::terminal);
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", "PC"}}).palette, Palette::pc);
  EXPECT_EQ(read({{"ZIDODUVA_PALETTE", ""}}).palette, Palette::pc);
}

TEST(Settings, DriveVariables) {
  Settings settings = read({{"ZIDODUVA_DRIVE_A", ""},
                            {"ZIDODUVA_DRIVE_B", "/no/such/directory"},
                            {"ZIDODUVA_DRIVE_C", "/tmp"}});
  EXPECT_EQ(settings.driveMap.drives[0], "");  // a drive with no disk
  EXPECT_EQ(settings.driveMap.drives[1], "/no/such/directory");
  EXPECT_EQ(settings.driveMap.drives[2], "/tmp");
  EXPECT_EQ(read({{"ZIDODUVA_DRIVE_C", ""}}).driveMap.drives[2], "");
}

TEST(Settings, WrongSettingsNameTheVariableAndWhatItAccepts) {
  test::TempDir temp("settings");
  std::string file = (temp / "file").string();
  std::ofstream(file) << "x";
  struct Case {
    std::map<std::string, std::string> variables;
    std::string named, accepts;
  };
  for (const Case& c : std::vector<Case>{
           {{{"ZIDODUVA_DISPLAY", "svga"}}, "ZIDODUVA_DISPLAY", "vga, ega, cga, hercules or mono"},
           {{{"ZIDODUVA_DISPLAY", " vga"}}, "ZIDODUVA_DISPLAY", "vga"},
           {{{"ZIDODUVA_CURRENT_DRIVE", "C:"}}, "ZIDODUVA_CURRENT_DRIVE", "A to Z"},
           {{{"ZIDODUVA_CURRENT_DRIVE", "1"}}, "ZIDODUVA_CURRENT_DRIVE", "A to Z"},
           {{{"ZIDODUVA_DRIVE_D", file}}, "ZIDODUVA_DRIVE_D", "directory"},
           {{{"ZIDODUVA_PALETTE", "ansi"}}, "ZIDODUVA_PALETTE", "pc or terminal"},
       }) {
    std::string message = wrong(c.variables);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find(c.accepts), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zd
