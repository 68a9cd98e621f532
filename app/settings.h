#pragma once
// The environment settings of a run, read and checked once at start.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/frontend.h"
#include "dos/drive_map.h"

namespace zd {

struct Settings {
  std::optional<DisplayKind> display;  // ZIDODUVA_DISPLAY; unset: the front end's default
  // ZIDODUVA_CURRENT_DRIVE and ZIDODUVA_DRIVE_A to _Z. Drive C is the working directory when
  // its variable is unset.
  DriveMap driveMap;
  std::string recordPath;  // ZIDODUVA_RECORD; "" when unset
};

using Environment = std::function<const char*(const char* name)>;

// Reads every ZIDODUVA_ setting. Throws WrongSetting.
Settings readSettings(const Environment& environment);

// A value as a wrong setting's message shows it: at most 200 characters, a longer one cut short
// and marked with "...".
std::string shownValue(std::string_view value);

}  // namespace zd
