#pragma once
// Failures and the failure trap.
//
// An operation that cannot be carried out throws a Failure with its failure code and the place
// of the dialogue step that asked for it. A step that expects failures runs under armTrap; any
// other failure travels up to the interview sequence, which shows the failure report.

#include <cstdint>
#include <string>
#include <utility>

namespace zd {

// Failure codes the program's operations can give.
namespace code {
inline constexpr int badArgument = 5;
inline constexpr int overflow = 6;
inline constexpr int typeMismatch = 13;
inline constexpr int fieldOverflow = 50;
inline constexpr int fileNotFound = 53;
inline constexpr int alreadyOpen = 55;
inline constexpr int deviceIo = 57;
inline constexpr int diskFull = 61;
inline constexpr int tooManyFiles = 67;
inline constexpr int noSuchDrive = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int notReady = 71;
inline constexpr int mediaError = 72;
inline constexpr int pathAccess = 75;
inline constexpr int pathNotFound = 76;
}  // namespace code

// Where a dialogue step stands in the program: the call site of an operation that can fail. Taken
// as a default argument, so each step is known by the place that asked for the operation.
class StepPlace {
 public:
  static constexpr StepPlace current(const char* file = __builtin_FILE(),
                                     unsigned line = __builtin_LINE()) {
    return StepPlace(file, line);
  }
  constexpr const char* fileName() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr StepPlace(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

struct Failure {
  int code;
  // The dialogue step that failed: the call site of the failing operation.
  StepPlace where;
};

// The report's message line, without line ends: "Error 53 occurred in line N of module ZIDODUVA
// at address XXXX:XXXX" ("Unprintable error" for a code the report does not know). The line and
// address point out the failing step and are the same from run to run.
std::string failureReport(const Failure& failure);

[[noreturn]] inline void fail(int failureCode, StepPlace where = StepPlace::current()) {
  throw Failure{failureCode, where};
}

// Runs one guarded step with the failure trap armed on it. Returns true when the step ran to its
// end, false when an operation in it failed; the rest of the step is then skipped, its partial
// effects stay, and the failure itself is forgotten. The trap is disarmed again on return.
template <class Step>
bool armTrap(Step&& step) {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace zd
