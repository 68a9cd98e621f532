#pragma once
// DOSBox as a test client: one headless run (no display, no sound, a HOME of its own) that
// mounts host folders and disk images as drives, runs DOS command lines, and exits.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"

namespace zd::test {

enum class DosboxMedium { directory, floppyImage, hardDiskImage, cdromImage };

struct DosboxMount {
  char letter = 'C';
  std::filesystem::path path;  // a host folder, or an image file
  DosboxMedium medium = DosboxMedium::directory;
};

struct DosboxSession {
  std::vector<DosboxMount> mounts;    // mounted first, in this order
  std::vector<std::string> commands;  // [autoexec] lines after the mounts; `exit` follows them
  // DOSBox's working directory, where relative host paths of the commands start; empty: a
  // folder of the run's own.
  std::filesystem::path workingDirectory;
  std::filesystem::path home;  // HOME; empty: a fresh empty folder
  double timeoutSeconds = 30;  // then DOSBox is killed and timedOut set
};

struct DosboxResult : ProcessResult {
  std::string config;  // the configuration DOSBox ran with
};

// The dosbox program on PATH, if it is installed.
std::optional<std::filesystem::path> findDosbox();

// The configuration a session runs with. A path that cannot be quoted for DOSBox (it holds a
// '"') throws std::invalid_argument.
std::string dosboxConfig(const DosboxSession& session);

// Runs the session to its end or its time limit. What the commands print goes to DOSBox's
// screen, which no one sees: redirect it into a mounted folder ("DIR A: > D:\DIR.TXT"). DOSBox
// writes the names of the files it creates in upper case. Throws std::runtime_error when DOSBox
// is not installed or cannot be started.
DosboxResult runDosbox(const DosboxSession& session);

}  // namespace zd::test
