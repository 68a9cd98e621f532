/*
 * Opens the key record and refuses it when it is also standard input, standard output or a mapped
 * disk image. Construction only opens and checks; start() then empties the file, so a refused one
 * keeps its contents. Bytes put into the stream pass through Buffer straight to the file, and a
 * write error is thrown as RecordUnwritable.
 */
#include "app/key_record.h"

#include <optional>

#include "app/settings.h"
#include "console/frontend.h"
#include "dos/image_drive.h"
#include "host/process.h"
#include "model/shown_value.h"

namespace zd {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw WrongSetting{
      "zidoduva: ZIDODUVA_RECORD must name a regular file that can be written, "
      "not standard input or output: " +
      shownValue(path) + ": " + reason};
}

// The drive whose disk image is this file, or 0.
char imageDriveOf(host::FileIdentity file, const DriveMap& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& mapped = drives.drives[letter - 'A'];
    if (!mapped || mapped->empty() || driveMediumOf(*mapped) != DriveMedium::image) continue;
    // The partition part is dropped: a record on the image file would damage whichever partition
    // is mapped.
    const std::string image = imageAndPartition(*mapped).first;
    if (host::identityOfPath(image) == file) return letter;
  }
  return 0;
}

std::unique_ptr<host::RecordFile> openRecord(const std::string& path, const DriveMap& drives) {
  host::OpenedRecord opened = host::openRecordFile(path);
  if (!opened.file) refuse(path, opened.problem);
  // The keys read would be overwritten by the keys recorded, the transcript or a drive's file
  // system by the keys.
  const host::FileIdentity file = opened.file->identity();
  // Identities are compared, not paths, so a redirection from the same file is caught although it
  // has no path here.
  if (host::identityOf(host::standardInput) == file)
    refuse(path, "the same file as standard input");
  if (host::identityOf(host::standardOutput) == file)
    refuse(path, "the same file as standard output");
  if (char drive = imageDriveOf(file, drives))
    refuse(path, std::string("the disk image of drive ") + drive + ":");
  return std::move(opened.file);
}

}  // namespace

// The members' declaration order matters: buffer_ refers to *file_, and stream_ points to buffer_.
KeyRecord::KeyRecord(const std::string& path, const DriveMap& drives)
    : path_(path), file_(openRecord(path, drives)), buffer_(*file_), stream_(&buffer_) {
  stream_.exceptions(std::ios::badbit);  // what the buffer throws reaches the caller
}

void KeyRecord::start() {
  if (int error = file_->empty(); error != 0) refuse(path_, host::errorText(error));
}

// No put area is ever set, so single characters arrive here. Eof carries no byte and just reports
// success.
KeyRecord::Buffer::int_type KeyRecord::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

std::streamsize KeyRecord::Buffer::xsputn(const char* data, std::streamsize size) {
  if (int error = file_.writeAll(std::string_view(data, static_cast<size_t>(size))); error != 0)
    throw RecordUnwritable{error};
  return size;
}

}  // namespace zd
