// DOSBox, headless, copying files off a disk image into a host folder: what the emulator reads
// of an image that another program wrote, for tests that are not written in C++ (the web page's
// browser test hands it the image the page let it download).
//
// zidoduva_dosbox_copy floppy|hdd IMAGE FOLDER NAME...
//   mounts IMAGE as A: (floppy) or C: (hdd, a partitioned disk), copies each NAME (a DOS path on
//   that drive) into FOLDER, and exits 0 when DOSBox ran to its end, 77 when DOSBox is not
//   installed, 1 otherwise. A NAME that DOSBox could not read is simply missing from FOLDER.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/dosbox.h"

namespace {

constexpr int kNotInstalled = 77;  // what automake and ctest take for "skipped"

int usage() {
  std::fputs("usage: zidoduva_dosbox_copy floppy|hdd IMAGE FOLDER NAME...\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using zd::test::DosboxMedium;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() < 4) return usage();
  const std::string& kind = arguments[0];
  if (kind != "floppy" && kind != "hdd") return usage();
  if (!zd::test::findDosbox()) {
    std::fputs("zidoduva_dosbox_copy: dosbox is not installed\n", stderr);
    return kNotInstalled;
  }
  const bool floppy = kind == "floppy";
  const char letter = floppy ? 'A' : 'C';
  zd::test::DosboxSession session;
  try {
    session.mounts = {{letter, std::filesystem::absolute(arguments[1]),
                       floppy ? DosboxMedium::floppyImage : DosboxMedium::hardDiskImage},
                      {'D', std::filesystem::absolute(arguments[2]), DosboxMedium::directory}};
    for (size_t i = 3; i < arguments.size(); ++i)
      session.commands.push_back("COPY " + std::string(1, letter) + ":\\" + arguments[i] + " D:\\");
    session.timeoutSeconds = 60;
    zd::test::DosboxResult result = zd::test::runDosbox(session);
    if (result.timedOut) {
      std::fprintf(stderr, "zidoduva_dosbox_copy: DOSBox did not end in time\n%s",
                   result.config.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zidoduva_dosbox_copy: %s\n", error.what());
    return 1;
  }
  return 0;
}
