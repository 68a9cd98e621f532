/*
 * Forks a child that inherits the open file and turns into `sleep`, then waits until the process
 * table shows that name. The object owns the child from then on, and its destructor kills and
 * reaps it. The wait reads /proc, so this needs Linux.
 */
#include "testsupport/holder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zd::test {

HolderProcess::HolderProcess(const std::filesystem::path& file) {
  // Opened before the fork, so that a file that cannot be opened is reported to the caller and not
  // lost in the child.
  int fd = ::open(file.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string());
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(fd);
    throw std::runtime_error("cannot fork");
  }
  if (pid_ == 0) {
    // Kept open over the exec, as a descriptor the emulator opened itself.
    ::dup2(fd, 3);
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fd);
  // Until the exec is done the process table still shows the test's own name.
  const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::string name;
    std::ifstream table(comm);
    std::getline(table, name);
    if (name == "sleep") return;
    int status = 0;
    // A child whose exec failed exits with 127 and is reaped here, which ends the wait long before
    // the deadline.
    if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      pid_ = -1;
      throw std::runtime_error("the holding process did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

HolderProcess::~HolderProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Once the child is reaped its descriptors are closed, so the file is no longer held when the
  // destructor returns.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace zd::test
