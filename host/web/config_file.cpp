#include "host/config_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/web/page_images.h"

// The page's paths: its images are the only files, and it keeps no settings, configuration or
// key record files of its own.

namespace zd::host {

namespace {

bool pageImageAt(const std::string& path, struct stat& info) {
  return web::namesPageImage(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

PathKind kindOfPath(const std::string& path) {
  struct stat info {};
  return pageImageAt(path, info) ? PathKind::regularFile : PathKind::missing;
}

ReadText readSmallFile(const std::string&, size_t) {
  ReadText text;
  text.outcome = ReadText::Outcome::failed;
  text.error = ENOENT;
  return text;
}

std::optional<FileIdentity> identityOfPath(const std::string& path) {
  struct stat info {};
  if (!pageImageAt(path, info)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

OpenedRecord openRecordFile(const std::string&) {
  return {nullptr, "the web page keeps no files of its own"};
}

}  // namespace zd::host
