#include "app/settings.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "model/text.h"

namespace zd {
namespace {

std::optional<DisplayKind> displayNamed(std::string_view name) {
  std::string lower = lowerCase(name);
  if (lower == "vga") return DisplayKind::vga;
  if (lower == "ega") return DisplayKind::ega;
  if (lower == "cga") return DisplayKind::cga;
  if (lower == "hercules") return DisplayKind::hercules;
  if (lower == "mono") return DisplayKind::mono;
  return std::nullopt;
}

// A drive that names a missing directory is a drive without a disk, found when it is used; a
// file in its place can only be a mistake in the setting, so it is refused at once.
bool namesNonDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string workingDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

}  // namespace

Settings readSettings(const Environment& environment) {
  auto value = [&](const char* name) -> std::optional<std::string> {
    const char* text = environment(name);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  };
  Settings settings;

  if (auto display = value("ZIDODUVA_DISPLAY"); display && !display->empty()) {
    settings.display = displayNamed(*display);
    if (!settings.display)
      throw WrongSetting{
          "zidoduva: ZIDODUVA_DISPLAY must be one of vga, ega, cga, hercules or mono"};
  }

  if (auto drive = value("ZIDODUVA_CURRENT_DRIVE"); drive && !drive->empty()) {
    char letter = drive->size() == 1 ? (*drive)[0] : '\0';
    letter = upperCase(letter);
    if (letter < 'A' || letter > 'Z')
      throw WrongSetting{"zidoduva: ZIDODUVA_CURRENT_DRIVE must be one drive letter, A to Z"};
    settings.driveMap.currentDrive = letter;
  }

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("ZIDODUVA_DRIVE_") + letter;
    std::optional<std::string> directory = value(name.c_str());
    if (directory && !directory->empty() && namesNonDirectory(*directory))
      throw WrongSetting{"zidoduva: " + name + " names a file that is not a directory; it " +
                         "accepts a directory, or an empty value for a drive with no disk"};
    if (!directory && letter == 'C') directory = workingDirectory();
    settings.driveMap.drives[letter - 'A'] = directory;
  }

  settings.recordPath = value("ZIDODUVA_RECORD").value_or("");

  if (auto palette = value("ZIDODUVA_PALETTE"); palette && !palette->empty()) {
    std::string lower = lowerCase(*palette);
    if (lower != "pc" && lower != "terminal")
      throw WrongSetting{"zidoduva: ZIDODUVA_PALETTE must be pc or terminal"};
    settings.palette = lower == "pc" ? Palette::pc : Palette::terminal;
  }
  return settings;
}

}  // namespace zd
