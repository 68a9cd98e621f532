/*
 * Builds the Settings of a run from three sources: the parsed options, the environment and, if an
 * option names one, a DOSBox configuration. The configuration is loaded early, because it must be
 * told which drives are already mapped, but its values are used just where the stronger sources
 * are silent. The drive loop then picks one source for each letter. A value that cannot be used
 * throws WrongSetting, so no half-read Settings reaches the caller.
 */
#include "app/settings.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "app/dosbox_config.h"
#include "dos/image_drive.h"
#include "model/shown_value.h"
#include "model/text.h"

namespace zd {
namespace {

// Blanks are not trimmed, so " vga" gives nullopt, which the caller turns into an error.
std::optional<DisplayKind> displayNamed(std::string_view name) {
  std::string lower = lowerCase(name);
  if (lower == "vga") return DisplayKind::vga;
  if (lower == "ega") return DisplayKind::ega;
  if (lower == "cga") return DisplayKind::cga;
  if (lower == "hercules") return DisplayKind::hercules;
  if (lower == "mono") return DisplayKind::mono;
  return std::nullopt;
}

std::string homeDirectory(const Environment& environment) {
  const char* home = environment("HOME");
#ifdef _WIN32
  // What "~" and "%USERPROFILE%" stand for there.
  if (home == nullptr) home = environment("USERPROFILE");
#endif
  // A std::string must not be built from a null pointer, so a missing variable becomes "".
  return home != nullptr ? home : "";
}

// The error_code form of current_path reports failure without throwing; "." then still names the
// working directory.
std::string workingDirectory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

}  // namespace

Settings readSettings(const Environment& environment, const Options& options) {
  // Keeps unset (nullopt) apart from set but empty (""), a difference the drive variables depend
  // on.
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

  // The drive map: --drive first, then ZIDODUVA_DRIVE_L, then the DOSBox configuration.
  DosboxDrives dosbox;
  if (options.dosboxConf) {
    // Holds the name of what maps each letter, such as "--drive A", for the loader's warnings. A
    // variable set to "" counts as mapping its drive, since value returns a string for it.
    std::array<std::string, 26> mapped{};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string variable = std::string("ZIDODUVA_DRIVE_") + letter;
      if (options.drives[letter - 'A'])
        mapped[letter - 'A'] = std::string("--drive ") + letter;
      else if (value(variable.c_str()))
        mapped[letter - 'A'] = variable;
    }
    dosbox = loadDosboxConfig(*options.dosboxConf, homeDirectory(environment), mapped);
  }
  // Must come before ZIDODUVA_CURRENT_DRIVE is read, which overwrites it.
  if (dosbox.currentDrive) settings.driveMap.currentDrive = *dosbox.currentDrive;
  if (!settings.display) settings.display = dosbox.display;
  settings.warnings = std::move(dosbox.warnings);

  if (auto drive = value("ZIDODUVA_CURRENT_DRIVE"); drive && !drive->empty()) {
    // A value of any other length becomes '\0' and fails the range check, so "C:" is refused.
    char letter = drive->size() == 1 ? (*drive)[0] : '\0';
    letter = upperCase(letter);
    if (letter < 'A' || letter > 'Z')
      throw WrongSetting{"zidoduva: ZIDODUVA_CURRENT_DRIVE must be one drive letter, A to Z"};
    settings.driveMap.currentDrive = letter;
  }

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const int index = letter - 'A';
    std::string name = std::string("ZIDODUVA_DRIVE_") + letter;
    std::optional<std::string> path = options.drives[index];
    // The name serves both as the variable to look up and as the culprit in the error text.
    // Changing it here is harmless to the lookup, which is skipped once an option gave a path.
    if (path) name = std::string("--drive ") + letter;
    if (!path) path = value(name.c_str());
    // Nothing there is a drive without a disk, found when it is used; a FIFO or a device in
    // its place can only be a mistake in the setting, so it is refused at once.
    if (path && !path->empty() && driveMediumOf(*path) == DriveMedium::other)
      throw WrongSetting{"zidoduva: " + name + " names \"" + shownValue(*path) +
                         "\", which is neither a directory nor a disk image; it accepts a " +
                         "directory, an image file, or an empty value for a drive with no disk"};
    // The read-only mark and the overlay are taken together with the path, so a drive mapped by an
    // option or a variable does not inherit them from the configuration.
    if (!path && dosbox.drives[index]) {
      path = dosbox.drives[index]->path;
      settings.driveMap.readOnly[index] = dosbox.drives[index]->readOnly;
      settings.driveMap.overlays[index] = dosbox.drives[index]->overlay;
    }
    // Drive C: is the working directory unless something maps it.
    if (!path && letter == 'C') path = workingDirectory();
    // A letter that no source maps stores nullopt, not "", which would be a drive with no disk.
    settings.driveMap.drives[index] = path;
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
