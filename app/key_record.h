#pragma once
// The key record that ZIDODUVA_RECORD names: a regular file, or a name not taken yet, and never
// the file that standard input or output or a drive's disk image is. It is opened without
// blocking and without following a final link, so that naming a FIFO, a device or a link cannot
// hang the run or make it write somewhere else.

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "dos/drive_map.h"
#include "host/config_file.h"
#include "model/program_stop.h"

namespace zd {

// A write to the key record failed; the run ends as when standard output closes. Status 1.
struct RecordUnwritable : ProgramStop {
  explicit RecordUnwritable(int hostError) : error(hostError) {}
  int error;  // the host errno
};

class KeyRecord {
 public:
  // Opens the record (created when missing) without emptying it yet. Throws WrongSetting.
  KeyRecord(const std::string& path, const DriveMap& drives);
  KeyRecord(const KeyRecord&) = delete;
  KeyRecord& operator=(const KeyRecord&) = delete;

  // The dialogue starts: the record is emptied. Throws WrongSetting.
  void start();
  // Every write goes straight to the file; a failed one throws RecordUnwritable out of it.
  std::ostream& stream() { return stream_; }
  host::FileIdentity identity() const { return file_->identity(); }

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(host::RecordFile& file) : file_(file) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

   private:
    host::RecordFile& file_;
  };

  std::string path_;
  std::unique_ptr<host::RecordFile> file_;
  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace zd
