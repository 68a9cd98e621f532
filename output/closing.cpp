/*
 * Prints the final page and ends the program. The command tail decides between a single message
 * and the full instructions, and mediaKind then picks the hard-disk or the floppy wording. Both
 * routes finish in endProgram, which must not return because showClosing is declared noreturn.
 */
#include "output/output.h"

namespace zd {

namespace {}  // namespace

void showClosing(Console& console, ConfigAnswers& answers) {
  console.setForeground(normalColor);
  console.newLine();
  // The early exit below relies on endProgram leaving the function; otherwise the long text would
  // follow.
  console.printText("SKARVEL/3 is customized and ready for use.", true);
  // Run again by hand (no tail), the user already knows how to start the program.
  if (trimRight(console.commandTail()).empty()) console.endProgram();

  console.newLine();
  console.printText("You may change your answers at any time by re-running this ZIDODUVA program.",
                    true);
  console.printText("You do NOT have to re-run 'INSTALL' to do that.", true);
  // Three calls build one row so that the key to type can be highlighted; only the last ends the
  // row.
  console.printText("To run SKARVEL, type: ");
  console.printHighlighted("KV ");
  console.printHighlighted(enterSymbol, true);

  if (answers.mediaKind == 2) {
    console.newLine();
    console.printText("In the future, remember to switch to the \\KV sub-directory first: ");
    console.printHighlighted("CD \\KV", true);
    console.newLine();
  } else {
    console.printText(
        "If you have two floppy drives, you will want to use both of them with SKARVEL:", true);
    console.newLine();
    console.printText(
        "Put the SKARVEL WORKING   DISK in drive 'A:' (it's the one we just updated).", true);
    console.printText(
        "and the SKARVEL AUXILIARY DISK in drive 'B:' (it's the disk created SECOND).", true);
    console.newLine();
    // Exactly a full row: the pending wrap of the screen ends it without an empty row.
    console.printText("Always make sure there is a PATH to both drives before starting: ");
    // The prompt takes 65 columns and this text 15, together 80.
    console.printHighlighted(" PATH \\;\\A:\\B:\\", true);
    console.newLine();
    console.printText("If you want an automatic PATH to 'A:' and 'B:', type: ");
    console.printHighlighted(" KV3 ", true);
    console.printText("instead of 'KV' when starting SKARVEL", true);
    console.newLine();
    console.printText("(If you're using a PCjr with a CGA, type: 'KV3/c')", true);
  }
  console.endProgram();
}

}  // namespace zd
