// The program's entry: the command line, the settings, the choice of front end, and the exit
// status of every way a run can end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sequence.h"
#include "app/settings.h"
#include "app/signals.h"
#include "console/console.h"
#include "console/frontend.h"
#include "console/scripted.h"
#include "dos/files.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* usage =
    "Usage: zidoduva [TAIL...]\n"
    "       zidoduva --help | --version\n"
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
    "Settings (environment):\n"
    "  ZIDODUVA_DRIVE_A ... ZIDODUVA_DRIVE_Z  host directory of each DOS drive; unset: no such\n"
    "                          drive (C: is the working directory); empty: no disk in the drive\n"
    "  ZIDODUVA_CURRENT_DRIVE  the current drive, one letter (default C)\n"
    "  ZIDODUVA_DISPLAY        vga, ega, cga, hercules or mono: the display the mode test finds\n"
    "                          (default vga; mono on a terminal without colours)\n"
    "  ZIDODUVA_RECORD         a file that receives every key of the run, for replaying it\n"
    "                          with: zidoduva TAIL < FILE\n"
    "  ZIDODUVA_PALETTE        pc (default) or terminal: on a 256-colour terminal, the PC's own\n"
    "                          colours or the terminal's 16 as its theme has them\n"
    "  NO_COLOR                when not empty, the terminal shows no colours\n"
    "\n"
    "Exit status: 0 when the dialogue ends, 1 when the input ends before it or standard output\n"
    "closes, 2 for a wrong setting, 128 plus the signal number after SIGINT, SIGTERM or SIGHUP.\n";

void printLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// A standard descriptor that was closed at start would otherwise be taken by the first file the
// program opens, and the transcript would go into it. Output opened read-only cannot be written,
// so a closed standard output still ends the run as one that closed early.
void holdStandardDescriptors() {
  for (int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    int opened = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int run(const std::string& tail) {
  zd::Settings settings;
  // Made only when asked for: a file stream's locale set-up costs more than a whole screen.
  std::optional<std::ofstream> record;
  std::unique_ptr<zd::FrontEnd> frontEnd;
  zd::DisplayKind display = zd::DisplayKind::vga;
  try {
    settings = zd::readSettings([](const char* name) { return std::getenv(name); });
    if (!settings.recordPath.empty()) {
      record.emplace(settings.recordPath, std::ios::binary | std::ios::trunc);
      if (!*record)
        throw zd::WrongSetting{"zidoduva: ZIDODUVA_RECORD must name a file that can be written: " +
                               settings.recordPath + ": " + std::strerror(errno)};
    }
    zd::installSignalHandlers();
    if (::isatty(0) && ::isatty(1)) {
      auto terminal = std::make_unique<zd::TerminalFrontEnd>(zd::programTerminal(settings.palette));
      display = settings.display.value_or(terminal->canShowColors() ? zd::DisplayKind::vga
                                                                    : zd::DisplayKind::mono);
      frontEnd = std::move(terminal);
    } else {
      frontEnd = std::make_unique<zd::ScriptedFrontEnd>(0, 1);
      display = settings.display.value_or(zd::DisplayKind::vga);
    }
  } catch (const zd::WrongSetting& wrong) {
    printLine(wrong.message);
    return 2;
  }

  try {
    zd::Console console(*frontEnd, display, tail);
    if (record) console.recordKeysTo(&*record);
    zd::Files files(settings.driveMap);
    return zd::runInterview(console, files);
  } catch (const zd::InputEnded& ended) {
    frontEnd.reset();  // the terminal restored before the message
    if (ended.cause == zd::InputEnded::Cause::outputClosed)
      printLine("zidoduva: standard output closed before the dialogue ended");
    else
      printLine("zidoduva: the input ended before the dialogue did");
    return 1;
  } catch (const zd::Signalled& signalled) {
    return 128 + signalled.signal;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("zidoduva " ZIDODUVA_VERSION "\n", stdout);
    return 0;
  }
  holdStandardDescriptors();
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  try {
    return run(tail);
  } catch (const std::exception& error) {
    // Reached only through a fault of the program; the front end is already restored.
    printLine(std::string("zidoduva: ") + error.what());
    return 1;
  }
}
