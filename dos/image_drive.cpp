#include "dos/image_drive.h"

#include <sys/stat.h>

#include <string_view>
#include <utility>

namespace zd {

namespace {

// The image file and the partition of "IMAGE@N"; a path that is itself a file is taken whole,
// so an image whose name ends in "@2" still works.
std::pair<std::string, std::optional<int>> imageAndPartition(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) == 0) return {hostPath, std::nullopt};
  // 1 to 4 are the primary partitions, 5 on the logical drives of an extended one.
  size_t at = hostPath.rfind('@');
  std::string_view number =
      at == std::string::npos ? "" : std::string_view(hostPath).substr(at + 1);
  if (number.empty() || number.size() > 2 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos)
    return {hostPath, std::nullopt};
  return {hostPath.substr(0, at), std::stoi(std::string(number))};
}

}  // namespace

DriveMedium driveMediumOf(const std::string& hostPath) {
  auto [image, partition] = imageAndPartition(hostPath);
  struct stat info {};
  if (::stat(image.c_str(), &info) != 0) return DriveMedium::nothing;
  if (S_ISREG(info.st_mode)) return DriveMedium::image;
  if (S_ISDIR(info.st_mode) && !partition) return DriveMedium::directory;
  return DriveMedium::other;
}

ImageDrive::ImageDrive(const std::string& hostPath, bool readOnly, StepPlace where) {
  auto [image, partition] = imageAndPartition(hostPath);
  try {
    device_ = fat::openImage(image, readOnly);
  } catch (const fat::FatError& error) {
    // A disk taken out of the drive: the drive is there, with nothing in it.
    fail(error.code == code::fileNotFound || error.code == code::pathNotFound ? code::notReady
                                                                              : error.code,
         where);
  }
  volume_.emplace(
      onImage(where, [&, part = partition] { return fat::Volume::open(*device_, part); }));
  struct stat info {};
  if (::stat(image.c_str(), &info) == 0) mode_ = info.st_mode;
}

}  // namespace zd
