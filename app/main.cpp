// The program's entry: the command line, the settings, the choice of front end, and the exit
// status of every way a run can end.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/key_record.h"
#include "app/options.h"
#include "app/sequence.h"
#include "app/settings.h"
#include "console/console.h"
#include "console/frontend.h"
#include "console/scripted.h"
#include "dos/files.h"
#include "dos/image_drive.h"
#include "host/process.h"
#include "model/interruption.h"
#ifdef _WIN32
#include "wincon/wincon.h"
#else
#include "terminal/terminal.h"
#endif

namespace {

constexpr const char* usage =
    "Usage: zidoduva [OPTION...] [--] [TAIL...]\n"
    "       zidoduva -h | --help | --version\n"
    "\n"
    "Asks the configuration questions of SKARVEL 3 and writes KV.DEF (and, for a floppy\n"
    "installation, the printer-support files). The arguments, joined by single blanks, are the\n"
    "command-line tail: \"DRIVE B\" names the drive that receives KV.DEF.\n"
    "\n"
    "With standard input and output on a terminal the dialogue is full-screen. Otherwise keys\n"
    "are read from standard input (CR or LF is Enter, terminal key sequences are the extended\n"
    "keys, UTF-8 is read as code page 437) and a transcript of every screen, each ended by a\n"
    "form-feed line, is written to standard output.\n"
    "\n"
    "Options (before the tail):\n";

// After the options' lines.
constexpr const char* usageEnd =
    "\n"
    "Settings (environment):\n"
    "  ZIDODUVA_DRIVE_A ... ZIDODUVA_DRIVE_Z  host directory or disk image of each DOS drive;\n"
    "                          unset: no such drive (C: is the working directory); empty: no\n"
    "                          disk in the drive. --drive comes first, then these, then the\n"
    "                          DOSBox configuration\n"
    "  ZIDODUVA_CURRENT_DRIVE  the current drive, one letter (default C)\n"
    "  ZIDODUVA_DISPLAY        vga, ega, cga, hercules or mono: the display the mode test finds\n"
    "                          (default: the DOSBox configuration's machine=, else vga;\n"
    "                          mono on a terminal without colours)\n"
    "  ZIDODUVA_RECORD         a file that receives every key of the run, for replaying it\n"
    "                          with: zidoduva TAIL < FILE\n"
    "  ZIDODUVA_PALETTE        pc (default) or terminal: on a 256-colour terminal, the PC's own\n"
    "                          colours or the terminal's 16 as its theme has them\n"
    "  NO_COLOR                when not empty, the terminal shows no colours\n"
    "\n"
    "Exit status: 0 when the configuration completed; 3 after the failure report (\"Error 71\n"
    "occurred ...\"), or when the files could not be put in place; 4 when stopped by Ctrl-C or\n"
    "by Esc at the support-disk prompt; 1 when the input ends before the dialogue, or standard\n"
    "output or the key record cannot be written; 2 for a wrong setting; 128 plus the signal\n"
    "number after a signal. Every status but 0 comes with one line on standard error saying\n"
    "why. At 1 and 128 plus N every file is as it was before the run, unless the files were\n"
    "already in place (the line then says so).\n"
    "\n"
    "Examples:\n"
    "  zidoduva --dosbox-conf ~/dos/dosbox.conf DRIVE A\n"
    "      the drives that DOSBox mounts, such as the program floppy image as A: and the\n"
    "      support disk image as B:\n"
    "  zidoduva --drive A=kv3-program.img --drive B=kv3-support.img DRIVE A\n"
    "      a pair of floppy images\n"
    "  zidoduva --drive C=$HOME/86box/disks/dos622.img DRIVE C\n"
    "      a PC emulator's hard-disk image; C: is its first FAT partition\n";

void printLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// Written whole, or the failure reported on standard error: a usage text that went nowhere is
// not a success.
int printUsageText(std::string_view text) {
  zd::host::ignoreBrokenPipe();  // a reader that went away is a failed write, not a death
  if (int error = zd::host::writeAll(zd::host::standardOutput, text); error != 0) {
    printLine("zidoduva: cannot write to standard output: " + zd::host::errorText(error));
    return 1;
  }
  return 0;
}

// A drive path given by hand that does not exist is most often a typing error; saying so before
// the first screen spares the user a whole dialogue that ends at "drive not ready".
void warnOfMissingDrives(const zd::DriveMap& drives) {
  for (int index = 0; index < 26; ++index) {
    const std::optional<std::string>& path = drives.drives[index];
    if (!path || path->empty() || zd::driveMediumOf(*path) != zd::DriveMedium::nothing) continue;
    const char letter = static_cast<char>('A' + index);
    printLine(std::string("zidoduva: warning: drive ") + letter + ": is " + *path +
              ", which does not exist; the drive has no disk in it");
  }
}

int run(const zd::Options& options) {
  zd::Settings settings;
  // Made only when asked for: a stream's locale set-up costs more than a whole screen.
  std::optional<zd::KeyRecord> record;
  std::unique_ptr<zd::FrontEnd> frontEnd;
  zd::DisplayKind display = zd::DisplayKind::vga;
  try {
    settings = zd::readSettings(zd::host::environmentValue, options);
    for (const std::string& warning : settings.warnings) printLine(warning);
    if (!settings.recordPath.empty()) record.emplace(settings.recordPath, settings.driveMap);
    warnOfMissingDrives(settings.driveMap);
    zd::host::installSignalHandlers();
    if (zd::host::isTerminal(zd::host::standardInput) &&
        zd::host::isTerminal(zd::host::standardOutput)) {
#ifdef _WIN32
      // The console always shows the PC's sixteen colours.
      frontEnd = std::make_unique<zd::WinConsoleFrontEnd>();
      display = settings.display.value_or(zd::DisplayKind::vga);
#else
      auto terminal = std::make_unique<zd::TerminalFrontEnd>(zd::programTerminal(settings.palette));
      display = settings.display.value_or(terminal->canShowColors() ? zd::DisplayKind::vga
                                                                    : zd::DisplayKind::mono);
      frontEnd = std::move(terminal);
#endif
    } else {
      frontEnd =
          std::make_unique<zd::ScriptedFrontEnd>(zd::host::standardInput, zd::host::standardOutput);
      display = settings.display.value_or(zd::DisplayKind::vga);
    }
    if (record) record->start();
    // Before the first screen, so that the user can quit the emulator while answering.
    for (const std::string& warning : zd::imagesHeldAtStart(settings.driveMap))
      printLine("zidoduva: warning: " + warning);
  } catch (const zd::WrongSetting& wrong) {
    frontEnd.reset();  // a terminal already started is restored before the message
    printLine(wrong.message);
    return 2;
  }

  // Every way out but a return from runInterview leaves every file as it was before the run,
  // unless the ending point had put them in place already.
  std::optional<zd::Console> console;
  std::optional<zd::Files> files;
  // What is known of the files when the run stops outside the dialogue's endings.
  auto filesState = [&] {
    return files && files->placed() ? std::string("the configuration was written")
                                    : std::string("every file is as it was before the run");
  };
  try {
    console.emplace(*frontEnd, display, options.tail);
    files.emplace(settings.driveMap);
    if (record) {
      console->recordKeysTo(&record->stream());
      files->neverReplace(record->identity());
    }
    zd::Ending ending = zd::runInterview(*console, *files);
    // A signal that came during the last write, which then went through all the same.
    zd::throwIfSignalled();
    if (ending.status != 0) printLine("zidoduva: " + ending.reason);
    return ending.status;
  } catch (const zd::InputEnded& ended) {
    frontEnd.reset();  // the terminal restored before the message
    if (ended.cause == zd::InputEnded::Cause::outputClosed)
      printLine("zidoduva: standard output closed before the dialogue ended; " + filesState());
    else
      printLine("zidoduva: the input ended before the dialogue did, " +
                zd::waitingAt(console->screen()) + "; " + filesState());
    return 1;
  } catch (const zd::RecordUnwritable& unwritable) {
    frontEnd.reset();
    printLine("zidoduva: the key record could not be written (" +
              zd::host::errorText(unwritable.error) + "); " + filesState());
    return 1;
  } catch (const zd::Signalled& signalled) {
    frontEnd.reset();
    printLine("zidoduva: stopped by " + zd::host::signalName(signalled.signal) + "; " +
              filesState());
    return 128 + signalled.signal;
  }
}

}  // namespace

int main(int argc, char** argv) {
  zd::Options options;
  try {
    options = zd::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const zd::WrongSetting& wrong) {
    printLine(wrong.message);
    return 2;
  }
  if (options.action == zd::ProgramAction::help)
    return printUsageText(std::string(usage) + zd::optionsUsage + usageEnd);
  if (options.action == zd::ProgramAction::version)
    return printUsageText("zidoduva " ZIDODUVA_VERSION "\n");
  zd::host::holdStandardStreams();
  try {
    return run(options);
  } catch (const std::exception& error) {
    // Reached only through a fault of the program; the front end is already restored.
    printLine(std::string("zidoduva: ") + error.what());
    return 1;
  } catch (const zd::ProgramStop&) {
    // A stop that no layer above took: a fault of the program too, but not an abort.
    printLine("zidoduva: the run stopped where nothing expected it to");
    return 1;
  }
}
