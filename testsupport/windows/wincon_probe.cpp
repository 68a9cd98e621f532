// A Windows program for the console front end's test in a terminal: the dialogue's title and
// printer screens through the Win32 console front end, then every key shown by its code until
// "q", then one more line read. Ends with status 0, 128 plus a signal, 1 when the console's input
// fails, 2 when there is no console, 4 after the break key.

#include <string>

#include "console/console.h"
#include "interview/answers.h"
#include "interview/stages.h"
#include "model/interruption.h"
#include "wincon/wincon.h"

int main() {
  try {
    zd::WinConsoleFrontEnd frontEnd;
    zd::Console console(frontEnd, zd::DisplayKind::vga, "");
    try {
      zd::ConfigAnswers answers;
      zd::choosePrinter(console, answers);
      console.newLine();
      console.printText("printer " + std::to_string(answers.printerChoice), true);
      for (;;) {
        zd::Text key = console.nextKey();
        if (key == "q") break;
        std::string shown = "key ";
        if (key.size() == 2)
          shown += "0:" + std::to_string(static_cast<unsigned char>(key[1]));
        else
          shown += std::to_string(static_cast<unsigned char>(key[0]));
        console.printText(shown, true);
      }
      console.askText("Last");
    } catch (...) {
      frontEnd.finish(console.screen());
      throw;
    }
    frontEnd.finish(console.screen());
    return 0;
  } catch (const zd::Signalled& signalled) {
    return 128 + signalled.signal;
  } catch (const zd::InputEnded&) {
    return 1;
  } catch (const zd::BreakKey&) {
    return 4;
  } catch (const zd::WrongSetting&) {
    return 2;
  } catch (...) {
    return 3;
  }
}
