#pragma once
// Runs the built program the way a user's shell would, for end-to-end tests: arguments, added
// environment, bytes on standard input, in a fresh temporary directory that is drive C: unless
// the test maps drive C: itself. Captures standard output, standard error and the exit status.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testsupport/temp_dir.h"

namespace zd::test {

struct RunOptions {
  std::vector<std::string> arguments;
  std::string input;      // standard input; closed after it unless a signal is to be sent
  std::string inputFile;  // standard input is this file (such as /dev/zero) instead of input
  // Added to the environment; nullopt removes a variable. Every ZIDODUVA_ variable of the
  // test's own environment is removed first.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  bool closeOutput = false;  // the reader of standard output goes away at once
  // Standard output goes to this file (such as /dev/full) instead of a pipe, or is closed.
  std::string outputFile;
  bool outputClosedAtStart = false;
  // Sent once standard output holds signalAfter; standard input then stays open to the end.
  int signal = 0;
  std::string signalAfter = "\f\n";
  // Once standard output holds signalAfter (with no signal to send), afterOutput runs and
  // moreInput follows the input: a change made while the dialogue waits, and the answer after it.
  std::function<void()> afterOutput;
  std::string moreInput;
  // Standard output is a pipe of one page that nobody reads: the signal is sent once the program
  // waits in a write to it (the pipe full, or too full for that write), and only then is the
  // output read.
  bool stallOutput = false;
  long fileSizeLimit = -1;  // bytes (RLIMIT_FSIZE); -1: the test's own limit
  // The program's own peak resident size: the program is started by a small helper
  // (zidoduva_own_peak) rather than from a copy of the test (see RunResult::maxResidentKiB).
  // Its endings, signals and the deadline are the program's as without it.
  bool measurePeak = false;
  int timeoutSeconds = 20;  // then the program is killed and the test fails
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when the program was ended by a signal
  int signal = 0;   // the signal that ended it
  bool timedOut = false;
  // The peak resident size in KiB as wait4() reports it. The kernel carries the size of the
  // forked copy of the test over the exec, so this bounds the program's own peak from above;
  // with measurePeak it is the program's own (-1, and a test failure, if the helper gave none).
  long maxResidentKiB = 0;
};

class ProgramRun {
 public:
  ProgramRun();  // in a fresh temporary directory, removed with the object

  // The host directory of a drive, created on first use; every drive used so is mapped through
  // ZIDODUVA_DRIVE_<letter> in the runs that follow. Drive C: is also the working directory.
  std::filesystem::path drive(char letter);
  std::filesystem::path root() const { return root_; }

  void writeFile(char driveLetter, std::string_view name, std::string_view content);
  std::string readFile(char driveLetter, std::string_view name);
  bool exists(char driveLetter, std::string_view name);
  // The names of the entries of a drive's directory, sorted.
  std::vector<std::string> list(char driveLetter);

  RunResult run(const RunOptions& options);
  RunResult run(std::string input, std::vector<std::string> arguments = {});

 private:
  TempDir temp_;
  std::filesystem::path root_;
  std::vector<char> mapped_;
};

// The last snapshot of a transcript (the text after the last but one form-feed line, with its
// own form-feed line).
std::string lastSnapshot(std::string_view transcript);

}  // namespace zd::test
