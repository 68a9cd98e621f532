#include "dos/image_drive.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "host/files.h"
#include "host/process.h"

namespace zd {

namespace {

// Long enough for another run's own ending to finish, short enough not to look hung.
constexpr std::chrono::milliseconds lockWait{3000};

std::string driveAndImage(char letter, const std::string& image) {
  return std::string("drive ") + letter + ": (image " + image + ")";
}

}  // namespace

// A path that is itself a file is taken whole, so an image whose name ends in "@2" still works.
std::pair<std::string, std::optional<int>> imageAndPartition(const std::string& hostPath) {
  host::FileInfo info;
  if (host::infoOfPath(hostPath, info) == 0) return {hostPath, std::nullopt};
  // 1 to 4 are the primary partitions, 5 on the logical drives of an extended one.
  size_t at = hostPath.rfind('@');
  std::string_view number =
      at == std::string::npos ? "" : std::string_view(hostPath).substr(at + 1);
  if (number.empty() || number.size() > 2 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos)
    return {hostPath, std::nullopt};
  return {hostPath.substr(0, at), std::stoi(std::string(number))};
}

DriveMedium driveMediumOf(const std::string& hostPath) {
  auto [image, partition] = imageAndPartition(hostPath);
  host::FileInfo info;
  if (host::infoOfPath(image, info) != 0) return DriveMedium::nothing;
  if (info.kind == host::FileKind::regular) return DriveMedium::image;
  if (info.kind == host::FileKind::directory && !partition) return DriveMedium::directory;
  return DriveMedium::other;
}

ImageDrive::ImageDrive(char letter, const std::string& hostPath, bool readOnly, StepPlace where)
    : letter_(letter) {
  std::tie(image_, partition_) = imageAndPartition(hostPath);
  try {
    device_ = fat::openImage(image_, readOnly);
  } catch (const fat::FatError& error) {
    // A disk taken out of the drive: the drive is there, with nothing in it.
    fail(error.code == code::fileNotFound || error.code == code::pathNotFound ? code::notReady
                                                                              : error.code,
         where, error.detail);
  }
  // Taken at once when free, so that the run holds it from its first look at the image on.
  if (device_->writable()) claimed_ = device_->lockForWriting(std::chrono::milliseconds(0));
  volume_.emplace(onImage(where, [&] { return fat::Volume::open(*device_, partition_); }));
}

void ImageDrive::claimForWriting(StepPlace where) {
  if (claimed_ || !device_->writable()) return;
  if (!device_->lockForWriting(lockWait))
    fail(code::permissionDenied, where,
         "another run of zidoduva holds " + driveAndImage(letter_, image_) +
             " and is writing it; let it end, then run again");
  claimed_ = true;
  // The other run may have changed the image since it was first read.
  volume_.reset();
  volume_.emplace(onImage(where, [&] { return fat::Volume::open(*device_, partition_); }));
}

void ImageDrive::refuseIfHeld(StepPlace where) {
  // A look costs a walk over every descriptor of every process: once per placing is enough.
  if (heldLookedAt_) return;
  heldLookedAt_ = true;
  std::optional<host::ListedImage> identity = device_->file().listed();
  if (!identity) return;  // no process table: the warning at the start said so
  std::optional<std::vector<host::ImageHolder>> holders = host::holdersOf(*identity);
  if (!holders || holders->empty()) return;
  fail(code::permissionDenied, where,
       driveAndImage(letter_, image_) + " is open in " + host::describeHolders(*holders) +
           ": quit it, or unmount the drive in it first, then run again");
}

std::vector<std::string> imagesHeldAtStart(const DriveMap& drives) {
  std::vector<std::string> warnings;
  std::vector<std::string> unseen;
  for (size_t index = 0; index < drives.drives.size(); ++index) {
    const std::optional<std::string>& mapped = drives.drives[index];
    if (!mapped || drives.readOnly[index] || driveMediumOf(*mapped) != DriveMedium::image) continue;
    const char letter = static_cast<char>('A' + index);
    const std::string image = imageAndPartition(*mapped).first;
    std::optional<host::ListedImage> identity = host::listedImageAt(image);
    if (!identity) continue;
    std::optional<std::vector<host::ImageHolder>> holders = host::holdersOf(*identity);
    if (!holders) {
      unseen.push_back(image);
    } else if (!holders->empty()) {
      warnings.push_back(driveAndImage(letter, image) + " is open in " +
                         host::describeHolders(*holders) +
                         ": quit it, or unmount the drive in it, before the dialogue ends; an "
                         "image that another program holds open is not written");
    }
  }
  if (!unseen.empty()) {
    std::string names;
    for (const std::string& image : unseen) names += (names.empty() ? "" : ", ") + image;
    warnings.push_back("cannot see which programs hold " + names +
                       " open (this host shows no process table); make sure no emulator has it "
                       "mounted while this dialogue writes it");
  }
  return warnings;
}

}  // namespace zd
