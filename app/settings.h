#pragma once
// The environment settings of a run, read and checked once at start.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "console/console.h"
#include "console/frontend.h"
#include "dos/drive_map.h"
#include "terminal/render.h"

namespace zd {

struct Settings {
  // ZIDODUVA_DISPLAY, else the DOSBox configuration's machine=; unset: the front end's default
  std::optional<DisplayKind> display;
  // ZIDODUVA_CURRENT_DRIVE and ZIDODUVA_DRIVE_A to _Z. Drive C is the working directory when
  // its variable is unset.
  DriveMap driveMap;
  std::string recordPath;         // ZIDODUVA_RECORD; "" when unset
  Palette palette = Palette::pc;  // ZIDODUVA_PALETTE
  // Lines for standard error before the dialogue starts: what was taken otherwise than written.
  std::vector<std::string> warnings;
};

using Environment = std::function<const char*(const char* name)>;

// Reads every ZIDODUVA_ setting, and the drive map of the command-line options and the DOSBox
// configuration they name. Throws WrongSetting.
Settings readSettings(const Environment& environment, const Options& options = {});

}  // namespace zd
