#include <array>

#include "output/output.h"

namespace zd {

namespace {

constexpr std::string_view defaultShell = "\\COMMAND.COM";

bool opens(Files& files, const Text& name) {
  return armTrap([&] {
    files.openForReading(name, 2, step::openShellCandidate);
    files.closeFiles({2}, step::closeShellCandidate);
  });
}

}  // namespace

Text shellPathFromAnswer(std::string_view typed) {
  if (typed.empty()) return Text(defaultShell);
  Text path = upperCase(trim(typed));
  if (find(path, "COMMAND") > 0) return path;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  // Blanks alone, a lone backslash or a lone colon name no place: the same as Enter alone.
  if (path.empty() || path == ":") return Text(defaultShell);
  // Only a bare drive letter gets its colon; a directory such as "\DOS" must stay a directory.
  if (path.size() == 1 && path[0] >= 'A' && path[0] <= 'Z') path += ":";
  return path + Text(defaultShell);
}

void locateShell(Console& console, Files& files, ConfigAnswers& answers) {
  answers.shellPath = Text(defaultShell);
  if (answers.mediaKind != 1) {
    const Text& drive = answers.defDrive;
    const std::array<Text, 4> candidates{drive + "\\COMMAND.COM", drive + "\\DOS\\COMMAND.COM",
                                         "C:\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"};
    bool found = false;
    for (const Text& candidate : candidates) {
      answers.shellProbe = candidate;
      if (opens(files, candidate)) {
        answers.shellPath = candidate;
        found = true;
        break;
      }
    }
    if (!found) {
      console.setForeground(normalColor);
      console.newLine();
      console.printText(
          "If you know where 'COMMAND.COM' is stored, please type its drive and path ");
      console.printText(enterSymbol, true);
      console.printText("Otherwise, just press ENTER ");
      console.printText(enterSymbol);
      console.printText(":  ");
      answers.shellProbe = console.readLine();
      // The typed path is written as it is worked out, never tried: the drive may be one
      // that only exists when the program runs later.
      answers.shellPath = shellPathFromAnswer(answers.shellProbe);
    }
  }

  files.writeText(1, answers.shellPath, true, step::writeShellPath);
  files.closeFiles({1}, step::closeDefinitions);

  console.clearScreen();
  console.setForeground(normalColor);
  console.printText("The SKARVEL Definitions/Defaults file is:  ");
  console.printHighlighted(answers.defPath, true);
  console.newLine();
}

}  // namespace zd
