#pragma once
// Another program holding a file open, as an emulator that mounted a disk image holds it: a
// `sleep` process started with the file open for reading and writing, ended with the object.

#include <sys/types.h>

#include <filesystem>

namespace zd::test {

class HolderProcess {
 public:
  // Returns once the process runs `sleep` with the file open. Throws std::runtime_error when it
  // cannot be started.
  explicit HolderProcess(const std::filesystem::path& file);
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace zd::test
