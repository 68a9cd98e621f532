/*
 * Turns the argument list into an Options value in one pass from the left. The main loop in
 * parseOptions consumes options until it meets a word that is none, and the loop after it joins
 * what is left into the tail, starting from the same index. Both spellings of --drive end in
 * addDrive, which checks the letter and fills that drive's slot. What cannot be read leaves
 * through wrong as an exception, so a caller gets a finished Options or none.
 */
#include "app/options.h"

#include <string_view>

namespace zd {

const char* const optionsUsage =
    "  --drive L=PATH          drive L is PATH, a host directory or a disk image (IMAGE@N for\n"
    "                          partition N of a hard-disk image); L= is a drive with no disk\n"
    "  --dosbox-conf FILE      the drives that FILE's [autoexec] section mounts (an overlay\n"
    "                          folder included) and the display of its machine=; lines for\n"
    "                          drives mapped otherwise are skipped with a warning\n"
    "  -h, --help              this text\n"
    "  --                      ends the options; the rest is the command-line tail\n";

namespace {

constexpr std::string_view drivePrefix = "--drive=";
constexpr std::string_view confPrefix = "--dosbox-conf=";

// Callers rely on this not returning: addDrive goes on to use the position of '=' without testing
// it again.
[[noreturn]] void wrong(const std::string& what) {
  throw WrongSetting{"zidoduva: " + what};
}

void addDrive(Options& options, std::string_view value) {
  // The first '=' splits the value, so the path may hold more of them: "E=/x=y" gives drive E the
  // path "/x=y".
  size_t equals = value.find('=');
  std::string shown = "\"" + shownValue(value) + "\"";
  if (equals == std::string_view::npos)
    wrong("--drive " + shown + " must be L=PATH, a drive letter A to Z, '=' and a path");
  // Anything but exactly one character before '=' becomes '\0', which fails the range check below,
  // so "=/x" and "AB=/x" share its message.
  char letter = equals == 1 ? value[0] : '\0';
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z')
    wrong("--drive " + shown + " must start with one drive letter, A to Z, before '='");
  // For "D=" equals is 1 and the size 2; substr(2) is then the empty string, not an exception, and
  // the slot holds "" rather than nullopt.
  options.drives[letter - 'A'] = std::string(value.substr(equals + 1));
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  // The one short option, and only alone: "-h" among other words stays the dialogue's tail.
  if (arguments.size() == 1 && arguments[0] == "-h") {
    options.action = ProgramAction::help;
    return options;
  }
  size_t i = 0;
  for (; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--") {
      ++i;
      break;
    }
    // A word shorter than two characters is compared as it is, so "" and "-" end the options too.
    // The index stays on the word, which makes it the first of the tail.
    if (argument.substr(0, 2) != "--") break;
    // Only alone; with other words they begin the dialogue's tail, as they always have.
    if (argument == "--help" || argument == "--version") {
      // The size counts the options already read as well, so after "--drive A=/x" a --version is
      // tail.
      if (arguments.size() > 1) break;
      options.action = argument == "--help" ? ProgramAction::help : ProgramAction::version;
      return options;
    }
    if (argument == "--drive" || argument == "--dosbox-conf") {
      if (i + 1 == arguments.size())
        wrong(std::string(argument) + " needs a value: " +
              (argument == "--drive" ? "L=PATH" : "a DOSBox configuration file"));
      ++i;
      if (argument == "--drive")
        addDrive(options, arguments[i]);
      else
        options.dosboxConf = arguments[i];
    } else if (argument.substr(0, drivePrefix.size()) == drivePrefix) {
      addDrive(options, argument.substr(drivePrefix.size()));
    } else if (argument.substr(0, confPrefix.size()) == confPrefix) {
      options.dosboxConf = std::string(argument.substr(confPrefix.size()));
    } else {
      wrong("unknown option \"" + shownValue(argument) +
            "\"; the options are --drive L=PATH, --dosbox-conf FILE and --"
            " (put a tail that starts with -- after --)");
    }
    // Tested here once for both spellings, "--dosbox-conf" with "" and "--dosbox-conf=".
    if (options.dosboxConf && options.dosboxConf->empty())
      wrong("--dosbox-conf needs a file name, not an empty value");
  }
  // The blank depends on the index, not on the tail being empty, so an empty first word still
  // counts: "" and "B" give " B".
  for (size_t first = i; i < arguments.size(); ++i) {
    if (i > first) options.tail += ' ';
    options.tail += arguments[i];
  }
  return options;
}

}  // namespace zd
