// The page's entry points: one run of the dialogue over the images the page put into the
// in-memory file system, and the definitions file taken out of an image for its own download.
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/sequence.h"
#include "console/console.h"
#include "dos/block_device.h"
#include "dos/drive_map.h"
#include "dos/files.h"
#include "dos/replacement.h"
#include "fat/volume.h"
#include "host/image_file.h"
#include "host/web/page_images.h"
#include "model/program_stop.h"
#include "web/page_front_end.h"

namespace {

using zd::host::web::pageImagePath;

// Whether the page holds an image for the drive slot.
bool holdsImage(char drive) {
  return zd::host::openImageFile(pageImagePath(drive), true).file != nullptr;
}

}  // namespace

extern "C" {

// Runs the dialogue; returns the program's exit status. A and B are floppy drives, empty when
// their slot is; C: exists only with an image, and is then the current drive.
EMSCRIPTEN_KEEPALIVE int zd_run(const char* tail) {
  zd::DriveMap drives;
  for (char drive : {'A', 'B', 'C'}) {
    if (holdsImage(drive))
      drives.drives[static_cast<size_t>(drive - 'A')] = pageImagePath(drive);
    else if (drive != 'C')
      drives.drives[static_cast<size_t>(drive - 'A')] = "";
  }
  drives.currentDrive = holdsImage('C') ? 'C' : 'A';
  zd::PageFrontEnd frontEnd;
  try {
    zd::Console console(frontEnd, zd::DisplayKind::vga, std::string(tail));
    zd::Files files(drives);
    zd::Ending ending = zd::runInterview(console, files);
    if (!ending.reason.empty()) std::fprintf(stderr, "zidoduva: %s\n", ending.reason.c_str());
    return ending.status;
  } catch (const zd::InputEnded&) {
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zidoduva: %s\n", error.what());
    return 1;
  } catch (const zd::ProgramStop&) {
    // A stop that no layer above took: a fault of the program, but the page goes on.
    std::fprintf(stderr, "zidoduva: the run stopped where nothing expected it to\n");
    return 1;
  }
}

// Copies KV.DEF out of the drive's image to /out/KV.DEF; 0 when the image holds none.
EMSCRIPTEN_KEEPALIVE int zd_take_definitions(char drive) {
  std::string path = pageImagePath(drive);
  if (!holdsImage(drive)) return 0;
  try {
    // Read where it lies: a hard-disk image need not be copied for one file.
    std::unique_ptr<zd::fat::BlockDevice> device = zd::fat::openImage(path, true);
    zd::fat::Volume volume = zd::fat::Volume::open(*device);
    std::vector<uint8_t> bytes = volume.readFile("KV.DEF");
    std::error_code ignored;
    std::filesystem::create_directory("/out", ignored);
    std::ofstream out("/out/KV.DEF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 1 : 0;
  } catch (const zd::fat::FatError&) {
    return 0;
  }
}

}  // extern "C"
