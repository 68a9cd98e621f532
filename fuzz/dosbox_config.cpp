// A DOSBox configuration of any bytes, its paths read as on POSIX or as on Windows: no crash, the
// same text always gives the same drives, each drive comes from a line of the text, a refusal and
// every warning is one short line naming the file, and no drive that is mapped elsewhere comes from
// the text.
#include "app/dosbox_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A made-up host on which names decide what a path is, so that the fuzzer reaches every kind.
zd::PathKind probe(const std::string& path) {
  if (path.find("none") != std::string::npos) return zd::PathKind::missing;
  if (path.size() >= 4 && (path.compare(path.size() - 4, 4, ".img") == 0 ||
                           path.compare(path.size() - 4, 4, ".iso") == 0))
    return zd::PathKind::regularFile;
  if (path.rfind("/dev/", 0) == 0) return zd::PathKind::other;
  return zd::PathKind::directory;
}

struct Outcome {
  bool refused = false;
  std::string message;
  zd::DosboxDrives drives;
};

Outcome parse(std::string_view text, bool windowsPaths) {
  zd::ConfigContext context{"fuzz.conf", "/conf", "/home/u", probe, {}};
  context.windowsPaths = windowsPaths;
  // Drives that --drive or the environment maps.
  context.mappedBy['D' - 'A'] = "--drive D";
  context.mappedBy['E' - 'A'] = "ZIDODUVA_DRIVE_E";
  Outcome outcome;
  try {
    outcome.drives = zd::parseDosboxConfig(text, context);
  } catch (const zd::WrongSetting& error) {
    outcome.refused = true;
    outcome.message = error.message;
  }
  return outcome;
}

bool sameDrives(const zd::DosboxDrives& a, const zd::DosboxDrives& b) {
  for (size_t i = 0; i < a.drives.size(); ++i) {
    if (a.drives[i].has_value() != b.drives[i].has_value()) return false;
    if (!a.drives[i]) continue;
    const zd::DosboxDrive& x = *a.drives[i];
    const zd::DosboxDrive& y = *b.drives[i];
    if (x.path != y.path || x.isImage != y.isImage || x.readOnly != y.readOnly ||
        x.hardDisk != y.hardDisk || x.line != y.line || x.overlay != y.overlay)
      return false;
  }
  return a.currentDrive == b.currentDrive && a.display == b.display && a.warnings == b.warnings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Paths read as on Windows when the text's length is odd, so both readings are reached.
  const bool windowsPaths = size % 2 == 1;
  Outcome first = parse(text, windowsPaths);
  Outcome again = parse(text, windowsPaths);
  if (first.refused != again.refused || first.message != again.message) std::abort();
  if (first.refused) {
    if (first.message.find_first_of("\r\n") != std::string::npos) std::abort();
    if (first.message.size() > 3 * zd::shownValueLimit) std::abort();
    return 0;
  }
  if (!sameDrives(first.drives, again.drives)) std::abort();
  int lines = 1;
  for (char c : text) lines += c == '\n';
  for (const std::string& warning : first.drives.warnings) {
    if (warning.rfind("zidoduva: fuzz.conf:", 0) != 0) std::abort();
    if (warning.find_first_of("\r\n") != std::string::npos) std::abort();
    if (warning.size() > 3 * zd::shownValueLimit) std::abort();
  }
  if (first.drives.drives['D' - 'A'] || first.drives.drives['E' - 'A']) std::abort();
  for (const auto& drive : first.drives.drives) {
    if (!drive) continue;
    if (!drive->overlay.empty() &&
        (drive->isImage || drive->readOnly || probe(drive->overlay) != zd::PathKind::directory))
      std::abort();
    if (drive->line < 1 || drive->line > lines || drive->path.empty()) std::abort();
    if (probe(drive->path) !=
        (drive->isImage ? zd::PathKind::regularFile : zd::PathKind::directory))
      std::abort();
  }
  if (first.drives.currentDrive) {
    char current = *first.drives.currentDrive;
    // A drive that the text mounts, or one mapped elsewhere whose line gave way.
    bool mapped = current == 'D' || current == 'E';
    if (current < 'A' || current > 'Z' || (!first.drives.drives[current - 'A'] && !mapped))
      std::abort();
  }
  return 0;
}
