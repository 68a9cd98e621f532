// A whole unattended run on any standard input: the dialogue ends (completed, failure report,
// break, or input ended) and leaves no temporary file behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/sequence.h"
#include "console/console.h"
#include "console/frontend.h"
#include "console/scripted.h"
#include "dos/drive_map.h"
#include "dos/files.h"

namespace fs = std::filesystem;

namespace {

// Drives A:, B: and C: in a private directory; B: holds the printer-support files of every
// group, so floppy runs reach the copy.
const fs::path& drivesRoot() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("zidoduva-fuzz-" + std::to_string(getpid()));
    for (const char* drive : {"a", "b", "c"}) fs::create_directories(dir / drive);
    for (const char* number : {"01", "11", "16", "02", "12", "03", "13", "04", "14", "05", "15",
                               "50", "71", "08", "18"}) {
      std::string name = std::string("KVPR") + number + "AB.OVR";
      FILE* file = std::fopen((dir / "b" / name).c_str(), "wb");
      std::fputs("overlay", file);
      std::fclose(file);
    }
    return dir;
  }();
  return root;
}

bool isOurs(const fs::path& path) {
  std::string name = path.filename().string();
  return name == "KV.DEF" || (name.rfind("KVPR", 0) == 0 && name.size() == 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& root = drivesRoot();
  zd::DriveMap settings;
  settings.drives['A' - 'A'] = (root / "a").string();
  settings.drives['B' - 'A'] = (root / "b").string();
  settings.drives['C' - 'A'] = (root / "c").string();

  std::string transcript;
  zd::ScriptedFrontEnd frontEnd(std::string(reinterpret_cast<const char*>(data), size),
                                &transcript);
  zd::Console console(frontEnd, zd::DisplayKind::vga, "DRIVE C");
  {
    zd::Files files(settings);
    try {
      // Any keys end in one of the dialogue's own endings, each with its status, and a reason
      // for every one but completion.
      zd::Ending ending = zd::runInterview(console, files);
      if (ending.status != 0 && ending.status != 3 && ending.status != 4) std::abort();
      if ((ending.status == 0) != ending.reason.empty()) std::abort();
    } catch (const zd::InputEnded&) {
    }
  }
  for (const char* drive : {"a", "b", "c"})
    for (const auto& entry : fs::directory_iterator(root / drive))
      if (!isOurs(entry.path())) std::abort();  // a temporary file was left behind
  return 0;
}
