#pragma once
// The environment settings of a run, read and checked once at start.

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace zd {

enum class DisplayKind { vga, ega, cga, hercules, mono };

struct Settings {
  std::optional<DisplayKind> display;  // ZIDODUVA_DISPLAY; unset: the front end's default
  char currentDrive = 'C';             // ZIDODUVA_CURRENT_DRIVE
  // ZIDODUVA_DRIVE_A to _Z: the host directory of each drive; nullopt when the variable is unset
  // (no such drive), "" when set empty (no disk). Drive C is the working directory when unset.
  std::array<std::optional<std::string>, 26> drives;
  std::string recordPath;  // ZIDODUVA_RECORD; "" when unset
};

// A setting with a value the program does not accept; message names the variable and what it
// accepts. Status 2.
struct WrongSetting {
  std::string message;
};

using Environment = std::function<const char*(const char* name)>;

// Reads every ZIDODUVA_ setting. Throws WrongSetting.
Settings readSettings(const Environment& environment);

}  // namespace zd
