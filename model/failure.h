#pragma once
// Failures and the failure trap.
//
// An operation that cannot be carried out throws a Failure with its failure code and the place
// of the dialogue step that asked for it. A step that expects failures runs under armTrap; any
// other failure travels up to the interview sequence, which shows the failure report.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/program_stop.h"

namespace zd {

// Failure codes the program's operations can give.
namespace code {
inline constexpr int badArgument = 5;
inline constexpr int overflow = 6;
inline constexpr int typeMismatch = 13;
inline constexpr int fieldOverflow = 50;
inline constexpr int badFileNumber = 52;  // a channel not open, or out of range
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;  // writing to a channel open for reading
inline constexpr int alreadyOpen = 55;
inline constexpr int deviceIo = 57;
inline constexpr int diskFull = 61;
// A name no file can have: one with a NUL byte, which would cut the host name short, or one
// that is not a DOS short name where an image's directory entry is to take it.
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int noSuchDrive = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int notReady = 71;
inline constexpr int mediaError = 72;
inline constexpr int pathAccess = 75;
inline constexpr int pathNotFound = 76;
}  // namespace code

// Where a dialogue step stands in the program: the line of the program's listing that the
// failure report prints for it. Only the listing below makes them, so each step keeps its number
// from version to version, whatever happens to the source around it.
class StepPlace {
 public:
  explicit constexpr StepPlace(uint16_t line) : line_(line) {}
  constexpr uint16_t line() const { return line_; }
  friend constexpr bool operator==(StepPlace, StepPlace) = default;

 private:
  uint16_t line_;
};

// The listing of failing steps. A new step takes a number of its own; a number is never reused.
namespace step {
// The operations' own checks of their arguments: faults of the program, never of the user.
inline constexpr StepPlace textArgument{100};
inline constexpr StepPlace numberRange{110};
inline constexpr StepPlace colour{120};
inline constexpr StepPlace cursor{130};
inline constexpr StepPlace displayMode{140};
inline constexpr StepPlace fileOperation{150};  // a file operation that names no step of its own
// The printer model: the group of the driver code.
inline constexpr StepPlace resolutionGroup{2240};
// Display detection: the graphics modes tried, then text mode again.
inline constexpr StepPlace probeEgaMode{2510};
inline constexpr StepPlace probeCgaMode{2520};
inline constexpr StepPlace probeHerculesMode{2530};
inline constexpr StepPlace backToTextMode{2540};
// The definitions file.
inline constexpr StepPlace createDefinitions{3100};
inline constexpr StepPlace writeDefinitionLine{3110};
inline constexpr StepPlace writeSpeedLabel{3120};
inline constexpr StepPlace writeSpeedFigure{3130};
inline constexpr StepPlace writeSpeedThird{3140};
inline constexpr StepPlace writeScreenSpeedLabel{3150};
inline constexpr StepPlace writeScreenSpeed{3160};
inline constexpr StepPlace writeShellMenu{3170};
// The command-processor search and the last line.
inline constexpr StepPlace openShellCandidate{3310};
inline constexpr StepPlace closeShellCandidate{3320};
inline constexpr StepPlace writeShellPath{3330};
inline constexpr StepPlace closeDefinitions{3340};
// The support-file transfer.
inline constexpr StepPlace supportGroup{3400};
inline constexpr StepPlace openSupportFile{3410};
inline constexpr StepPlace closeSupportFile{3420};
inline constexpr StepPlace copySupportFile{3430};
// The end of the dialogue: what is still buffered is written out.
inline constexpr StepPlace closeAtTheEnd{3600};
}  // namespace step

struct Failure : ProgramStop {
  Failure(int failureCode, StepPlace step, std::string why = {})
      : code(failureCode), where(step), detail(std::move(why)) {}
  int code;
  StepPlace where;  // the dialogue step that failed
  // Why, for the one line on standard error that ends such a run: a clause naming what was
  // involved ("A: is disks/a.img, which another run of this program holds"). Empty when the
  // operation knows nothing more than its code. Never shown on the screen.
  std::string detail = {};
};

// The report's message line, without line ends: "Error 53 occurred in line N of module ZIDODUVA
// at address XXXX:XXXX" ("Unprintable error" for a code the report does not know). The line and
// address are the failing step's in the listing.
std::string failureReport(const Failure& failure);

// What a failure code means in this program, its usual cause and what a user can do about it:
// the one table behind the line on standard error and the documentation's table of codes.
struct FailureMeaning {
  int code;
  const char* meaning;  // a few words: "drive not ready"
  const char* cause;    // what usually brings it
  const char* remedy;   // what to do
};
// Every code a file or drive operation of the dialogue can end with, in order of code.
const std::vector<FailureMeaning>& failureMeanings();
// The meaning of a code in a few words; "error N" for a code the table does not hold.
std::string failureMeaning(int failureCode);

[[noreturn]] inline void fail(int failureCode, StepPlace where, std::string detail = {}) {
  throw Failure{failureCode, where, std::move(detail)};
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
