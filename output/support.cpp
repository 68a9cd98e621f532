/*
 * Sees to it that a floppy installation has its printer support files on the target drive. The
 * names are worked out from the driver group and looked for on the target; if one is missing, the
 * whole set is copied from the first drive tried that holds it, with the user choosing drives
 * until then or stopping. The names and their count live in the answers, so nameSupportFiles must
 * run before the other steps.
 */
#include "interview/tables.h"
#include "output/output.h"

namespace zd {

namespace {

constexpr std::string_view supportTemplate = "KVPR  AB.OVR";

void nameSupportFiles(ConfigAnswers& answers) {
  // The group indexes the table below, so one out of range has to stop here.
  if (answers.driverGroup < 1 || answers.driverGroup > groupCount)
    fail(code::badArgument, step::supportGroup);
  const std::string_view codes = ResolutionGroups[answers.driverGroup].groupCodes;
  answers.supportFileCount = answers.driverGroup == 1 ? 3 : 2;
  for (int k = 1; k <= answers.supportFileCount; ++k) {
    Text name(supportTemplate);
    // Each code is two characters and fills the two blanks of the template. For k = 2 the code
    // starts at position 3; in group 1 it is "11", giving KVPR11AB.OVR.
    overwrite(name, 5, 2, middlePart(codes, 2 * k - 1, 2));
    answers.supportFiles[k] = name;
  }
}

// The first file that cannot be opened ends the test; the others are not tried.
bool allPresent(Files& files, const ConfigAnswers& answers, const Text& drive) {
  return armTrap([&] {
    for (int k = 1; k <= answers.supportFileCount; ++k) {
      files.openForReading(drive + answers.supportFiles[k], 1, step::openSupportFile);
      files.closeFiles({1}, step::closeSupportFile);
    }
  });
}

void showDiskPrompt(Console& console, const Text& drive) {
  console.setForeground(normalColor);
  console.newLine();
  console.printText("Please put the ");
  console.printHighlighted("'SKARVEL PRINTER SUPPORT'");
  console.printText(" disk in drive ");
  console.printHighlighted(drive);
  console.printText(" and press ENTER ");
  console.printText(enterSymbol, true);
  console.printText("If you cannot use ");
  console.printText(drive);
  console.printText(", press the LETTER of a drive you can use, or ");
  console.printHighlighted("ESC");
  console.printText(" to stop:");
}

[[noreturn]] void showManualList(Console& console, const ConfigAnswers& answers) {
  console.newLine();
  console.newLine();
  console.printText("Before using your printer with SKARVEL, these files must be copied from the",
                    true);
  console.printText("SKARVEL PRINTER SUPPORT disk to the SKARVEL WORKING disk:", true);
  console.newLine();
  console.setForeground(highlightColor);
  for (int k = 1; k <= answers.supportFileCount; ++k) {
    console.tabToColumn(25);
    console.printText(answers.supportFiles[k], true);
  }
  console.newLine();
  console.setForeground(normalColor);
  console.endProgram();
}

}  // namespace

void transferSupportFiles(Console& console, Files& files, ConfigAnswers& answers,
                          const std::function<void()>& atStop) {
  // A hard-disk installation reads its support files from where it was installed.
  if (answers.mediaKind != 1) return;
  nameSupportFiles(answers);
  if (allPresent(files, answers, answers.defDrive)) return;

  for (;;) {
    // The source must differ from the target: B: serves a target of A:, and A: serves the rest.
    answers.supportDrive = answers.defDrive == "A:" ? "B:" : "A:";
    bool backToDefault = false;
    while (!backToDefault) {
      // The drive is tested before anything is asked, so a disk already in place is used without a
      // prompt. No copy starts until each name has opened on the source.
      if (allPresent(files, answers, answers.supportDrive)) {
        for (int k = 1; k <= answers.supportFileCount; ++k) {
          files.copyWholeFile(answers.supportDrive + answers.supportFiles[k],
                              answers.defDrive + answers.supportFiles[k], step::copySupportFile);
        }
        return;
      }
      showDiskPrompt(console, answers.supportDrive);
      const Text key = console.nextKey();
      if (key == "\x1b") {
        // This has to come first, since showManualList does not return.
        if (atStop) atStop();
        showManualList(console, answers);
      }
      // A key of more than one character becomes '\0' here and so counts as no letter.
      const char c = key.size() == 1 ? key[0] : '\0';
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        const Text letter = upperCase(key);
        console.printText(letter, true);
        answers.supportDrive = letter + ":";
      } else {
        console.newLine();
        backToDefault = true;
      }
    }
  }
}

}  // namespace zd
