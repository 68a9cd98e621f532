#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "testsupport/process.h"
#include "testsupport/program_path.h"

namespace zd::test {

namespace fs = std::filesystem;

namespace {

// Whether the process sleeps in a write to a pipe, as the kernel tells where it sleeps (false
// where it does not tell).
bool waitsInPipeWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(in, where);
  return where.find("pipe_write") != std::string::npos;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The numbers, one a line, that the peak helper has written to the report so far (up to
// `count` of them); reads until it has them or the report ends.
std::vector<long> readReport(int fd, size_t count) {
  std::string text;
  std::vector<long> numbers;
  char buffer[64];
  while (numbers.size() < count) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    size_t line;
    while (numbers.size() < count && (line = text.find('\n')) != std::string::npos) {
      numbers.push_back(std::strtol(text.c_str(), nullptr, 10));
      text.erase(0, line + 1);
    }
  }
  return numbers;
}

}  // namespace

ProgramRun::ProgramRun() : temp_("run"), root_(temp_.path()) {
  drive('C');
}

fs::path ProgramRun::drive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  fs::path dir = root_ / std::string(1, static_cast<char>(std::tolower(letter)));
  fs::create_directories(dir);
  if (std::find(mapped_.begin(), mapped_.end(), letter) == mapped_.end()) mapped_.push_back(letter);
  return dir;
}

void ProgramRun::writeFile(char driveLetter, std::string_view name, std::string_view content) {
  fs::path path = drive(driveLetter) / name;
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::string ProgramRun::readFile(char driveLetter, std::string_view name) {
  fs::path path = drive(driveLetter) / name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool ProgramRun::exists(char driveLetter, std::string_view name) {
  return fs::exists(drive(driveLetter) / name);
}

std::vector<std::string> ProgramRun::list(char driveLetter) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(drive(driveLetter)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

RunResult ProgramRun::run(std::string input, std::vector<std::string> arguments) {
  RunOptions options;
  options.input = std::move(input);
  options.arguments = std::move(arguments);
  return run(options);
}

RunResult ProgramRun::run(const RunOptions& options) {
  // Writing input to a program that has already ended must fail here, not kill the tests.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::pair<std::string, std::optional<std::string>>> additions;
  additions.reserve(mapped_.size() + options.environment.size());
  for (char letter : mapped_)
    additions.emplace_back(
        std::string("ZIDODUVA_DRIVE_") + letter,
        (root_ / std::string(1, static_cast<char>(std::tolower(letter)))).string());
  additions.insert(additions.end(), options.environment.begin(), options.environment.end());
  // No setting of the program leaks in from the test's own environment.
  std::vector<std::string> environment = childEnvironment(additions, "ZIDODUVA_");
  // The helper reports on this descriptor of its own.
  const int reportFdInChild = 3;
  std::vector<std::string> arguments;
  if (options.measurePeak) arguments = {ZIDODUVA_OWN_PEAK_TOOL, std::to_string(reportFdInChild)};
  arguments.emplace_back(programPath());
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  std::string workingDirectory = (root_ / "c").string();

  int in[2], out[2], err[2], report[2] = {-1, -1};
  if (closingPipe(in) != 0 || closingPipe(out) != 0 || closingPipe(err) != 0 ||
      (options.measurePeak && closingPipe(report) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  if (!options.outputFile.empty()) {
    int file = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
      ADD_FAILURE() << options.outputFile << ": " << std::strerror(errno);
      return {};
    }
    replaceClosing(file, out[1]);  // the file takes the place of the pipe's writing end
    ::close(file);
  }
  if (!options.inputFile.empty()) {
    int file = ::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
      ADD_FAILURE() << options.inputFile << ": " << std::strerror(errno);
      return {};
    }
    replaceClosing(file, in[0]);
    ::close(file);
  }
  const int pipePage = 4096;
  if (options.stallOutput && ::fcntl(out[0], F_SETPIPE_SZ, pipePage) < 0) {
    ADD_FAILURE() << "F_SETPIPE_SZ: " << std::strerror(errno);
    return {};
  }
  // A reader gone before the program starts, so that its first write meets no reader however
  // soon it comes.
  if (options.closeOutput) closeFd(out[0]);
  // An ignored SIGPIPE would be inherited through exec and hide a death by SIGPIPE: the child
  // starts with the default.
  ChildSetup setup;
  setup.moves = {{in[0], 0}, {out[1], 1}, {err[1], 2}};
  if (options.measurePeak) setup.moves.emplace_back(report[1], reportFdInChild);
  if (options.outputClosedAtStart) setup.closes.push_back(1);
  setup.workingDirectory = workingDirectory;
  setup.fileSizeLimit = options.fileSizeLimit;
  pid_t pid = startChild(argv.data(), envp.data(), setup);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int inFd = in[1], outFd = out[0], errFd = err[0], reportFd = report[0];
  closeFd(report[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    closeFd(inFd), closeFd(outFd), closeFd(errFd), closeFd(reportFd);
    return {};
  }
  // Signals, the look at where it waits and the kill at the deadline go to the program itself,
  // also when the peak helper stands between; the helper is only waited for.
  pid_t program = pid;
  if (reportFd >= 0) {
    std::vector<long> started = readReport(reportFd, 1);
    if (started.empty())
      ADD_FAILURE() << ZIDODUVA_OWN_PEAK_TOOL << " did not start the program";
    else
      program = static_cast<pid_t>(started[0]);
  }
  ::fcntl(inFd, F_SETFL, O_NONBLOCK);

  RunResult result;
  size_t written = 0;
  std::string input = options.input;
  // The rest of the input waits for the output to show where the program waits for it.
  bool moreHeld = options.afterOutput != nullptr || !options.moreInput.empty();
  bool signalSent = options.signal == 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  if ((written == input.size() && options.signal == 0 && !moreHeld) || !options.inputFile.empty())
    closeFd(inFd);
  while (outFd >= 0 || errFd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(program, SIGKILL);
      break;
    }
    pollfd fds[3];
    int count = 0;
    int outAt = -1, errAt = -1, inAt = -1;
    const bool stalled = options.stallOutput && !signalSent;
    if (stalled) {
      int held = 0;
      // Full, or too full for the write that waits: a write of up to a page into a pipe goes in
      // whole or not at all.
      if (::ioctl(outFd, FIONREAD, &held) == 0 &&
          (held >= pipePage || (held > 0 && waitsInPipeWrite(program)))) {
        ::kill(program, options.signal);
        signalSent = true;
        continue;
      }
      left = std::min(left, std::chrono::milliseconds(10));
    }
    if (outFd >= 0 && !stalled) outAt = count, fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) errAt = count, fds[count++] = {errFd, POLLIN, 0};
    if (inFd >= 0 && written < input.size()) inAt = count, fds[count++] = {inFd, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[65536];
    auto drain = [&](int at, int& fd, std::string& into) {
      if (at < 0 || fds[at].revents == 0) return;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        into.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        closeFd(fd);
    };
    drain(outAt, outFd, result.out);
    drain(errAt, errFd, result.err);
    if (inAt >= 0 && fds[inAt].revents != 0) {
      ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0)
        written += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        written = input.size();  // the program stopped reading
    }
    if (!signalSent && !options.stallOutput &&
        result.out.find(options.signalAfter) != std::string::npos) {
      ::kill(program, options.signal);
      signalSent = true;
    }
    if (moreHeld && result.out.find(options.signalAfter) != std::string::npos) {
      moreHeld = false;
      if (options.afterOutput) options.afterOutput();
      input += options.moreInput;
    }
    if (inFd >= 0 && written == input.size() && options.signal == 0 && !moreHeld) closeFd(inFd);
  }
  closeFd(inFd), closeFd(outFd), closeFd(errFd);

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.maxResidentKiB = usage.ru_maxrss;
  if (reportFd >= 0) {
    // No fallback to the bound above: it would be the test's own size, not the program's.
    std::vector<long> peak = readReport(reportFd, 1);
    closeFd(reportFd);
    if (peak.empty()) {
      ADD_FAILURE() << ZIDODUVA_OWN_PEAK_TOOL << " reported no peak size";
      result.maxResidentKiB = -1;
    } else {
      result.maxResidentKiB = peak[0];
    }
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (result.timedOut)
    ADD_FAILURE() << "the program did not end within " << options.timeoutSeconds
                  << " s; standard output so far:\n"
                  << result.out;
  return result;
}

std::string lastSnapshot(std::string_view transcript) {
  constexpr std::string_view end = "\f\n";
  if (transcript.size() <= end.size()) return std::string(transcript);
  size_t before = transcript.rfind(end, transcript.size() - end.size() - 1);
  if (before == std::string_view::npos) return std::string(transcript);
  return std::string(transcript.substr(before + end.size()));
}

}  // namespace zd::test
