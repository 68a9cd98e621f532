#pragma once
// The program's command line: options before the command-line tail, `--` ending them.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/frontend.h"
#include "model/shown_value.h"

namespace zd {

enum class ProgramAction { run, help, version };

struct Options {
  ProgramAction action = ProgramAction::run;
  // --drive L=PATH, A to Z: PATH a directory or an image (IMAGE@N for a partition), "" for a
  // drive with no disk; of several for one letter the last. nullopt: not given.
  std::array<std::optional<std::string>, 26> drives;
  std::optional<std::string> dosboxConf;  // --dosbox-conf FILE, the last one given
  std::string tail;  // the arguments after the options, joined by single blanks
};

// The lines of the usage text that describe the options.
extern const char* const optionsUsage;

// Reads arguments, the command line without the program's name. Options are the arguments
// before the first one that does not start with "--" (or up to "--", which is dropped); --help
// (or -h) and --version count only as the one argument, and begin the tail otherwise. An unknown
// option, a
// --drive with a bad letter or no "=", and an option without its value throw WrongSetting.
Options parseOptions(const std::vector<std::string>& arguments);

}  // namespace zd
