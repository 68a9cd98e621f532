#pragma once
// Runs a host program for a test: its own environment and working directory, standard input
// given or empty, standard output and error captured, killed when it outlives its time.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd::test {

struct ProcessRun {
  std::filesystem::path program;       // run as is; see findProgram for a name on PATH
  std::vector<std::string> arguments;  // after the program's name
  // Added to the test's own environment; nullopt removes a variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::filesystem::path workingDirectory;  // empty: the test's own
  double timeoutSeconds = 30;              // then the program is killed with SIGKILL
  // Standard input, at most a pipe's buffer (64 KiB); empty: /dev/null.
  std::string input;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when a signal ended it or it could not be started
  int signal = 0;   // the signal that ended it
  bool timedOut = false;
};

using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The test's own environment with the changes made (nullopt removes a variable), and without
// the variables whose names start with droppedPrefix, as "NAME=value" texts.
std::vector<std::string> childEnvironment(const EnvironmentChanges& changes,
                                          std::string_view droppedPrefix = "");
// The texts' data pointers for exec, ending with a null pointer; valid while the texts are.
std::vector<char*> pointers(std::vector<std::string>& strings);

// Throws std::runtime_error when the program cannot be started at all.
ProcessResult runProcess(const ProcessRun& run);

// How a child starts: each `moves` pair puts the first descriptor in the place of the second
// (both stay open in the parent); `closes` are closed in the child after that. The child starts
// as from a shell: SIGPIPE at its default, no signal blocked.
struct ChildSetup {
  std::vector<std::pair<int, int>> moves;
  std::vector<int> closes;
  std::string workingDirectory;  // empty: the test's own
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, or -1 to keep the test's own
};

// Starts the program (argv[0], a path) with that setup: its pid, or -1 with errno. A program
// that cannot be executed, or a working directory that cannot be entered, ends the child with
// status 127 or 126, as a shell reports them.
pid_t startChild(char* const argv[], char* const envp[], const ChildSetup& setup);

// A pipe whose two ends close across exec (0, or -1 with errno), and a descriptor put in the
// place of another one, that one closing across exec too: atomic where the host has the calls
// for it, as Linux does; in the portable build the two steps POSIX.1-2008 offers.
int closingPipe(int ends[2]);
int replaceClosing(int from, int to);

// The first executable file of that name in PATH's folders, then in the system folders that a
// plain user's PATH may lack (fsck.fat and sfdisk live in /usr/sbin).
std::optional<std::filesystem::path> findProgram(const std::string& name);

}  // namespace zd::test
