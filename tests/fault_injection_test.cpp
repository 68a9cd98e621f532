// Whole runs with one host file operation made to fail, for every operation of a clean run and
// several kinds of error: the dialogue always ends in one of its own ways, with the status of
// that ending, and every file it writes is either as it was before the run or complete and new.
// A fault while the new files are put in place at the ending point is a failure report, and
// leaves every one of them as it was before the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/sequence.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dos/drive_map.h"
#include "dos/files.h"
#include "host/process.h"
#include "testsupport/host_fault_plan.h"
#include "testsupport/patterns.h"
#include "testsupport/run_program.h"
#include "testsupport/small_disk.h"
#include "testsupport/temp_dir.h"
#include "testsupport/text_match.h"
#include "testsupport/typical_definitions.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using host::Operation;
using test::withoutSpeedFigures;

// Drive letter and DOS-cased host name.
using FileKey = std::pair<char, std::string>;
using DriveState = std::map<FileKey, std::string>;

enum class Ending { closing, manualList, failureReport, other };

Ending endingOf(const std::string& lastSnapshot) {
  if (zd::test::containsMatch(lastSnapshot,
                              "Error [0-9][0-9] occurred in line [0-9]+ of module ZIDODUVA at "
                              "address [0-9A-F]{4}:[0-9A-F]{4}"))
    return Ending::failureReport;
  if (lastSnapshot.find("SKARVEL/3 is customized and ready for use.") != std::string::npos)
    return Ending::closing;
  if (lastSnapshot.find("these files must be copied from the") != std::string::npos)
    return Ending::manualList;
  return Ending::other;
}

struct Scenario {
  std::string name;
  std::string tail;
  std::string keys;
  DriveState before;
  // The files the run writes, in the order it completes them.
  std::vector<FileKey> written;
};

// Epson FX everywhere: every screen's default, then the floppy-or-hard question's default.
const std::string defaults = "\r\r\r\r\r\r\r";

Scenario hardDiskRun() {
  Scenario s;
  s.name = "hard disk on C:";
  s.tail = "DRIVE C";
  // A probe made to fail can bring the command-processor question: Enter answers it.
  s.keys = defaults + "\r\x1b";
  s.before = {{{'C', "KV.DEF"}, "old definitions\r\n" + std::string(3000, 'o') + "\r\n"},
              {{'C', "COMMAND.COM"}, test::patterned(700, 'c')}};
  s.written = {{'C', "KV.DEF"}};
  return s;
}

Scenario floppyRun() {
  Scenario s;
  s.name = "floppy on A:";
  s.tail = "DRIVE A";
  // A presence test of B: made to fail brings the disk prompt: "b" tests B: again, and should
  // that not do, Esc ends the run with the list of files to copy by hand.
  s.keys = defaults + "b\x1b";
  s.before = {
      {{'A', "KV.DEF"}, "old definitions\r\n" + std::string(3000, 'o') + "\r\n"},
      // Older, longer support files; the third is missing, so the target drive fails its
      // presence test and all three are copied.
      {{'A', "KVPR01AB.OVR"}, test::patterned(9000, 'p')},
      {{'A', "KVPR11AB.OVR"}, test::patterned(8000, 'q')},
      {{'B', "KVPR01AB.OVR"}, test::patterned(4000, 'x')},
      {{'B', "KVPR11AB.OVR"}, test::patterned(3000, 'y')},
      {{'B', "KVPR16AB.OVR"}, test::patterned(2000, 'z')},
  };
  s.written = {
      {'A', "KV.DEF"}, {'A', "KVPR01AB.OVR"}, {'A', "KVPR11AB.OVR"}, {'A', "KVPR16AB.OVR"}};
  return s;
}

struct Outcome {
  int status = -1;
  std::string reason;   // the ending's line on standard error
  bool placed = false;  // the run's files were put in place
  std::string thrown;   // what ended the run instead of a status
  std::string last;     // the transcript's last snapshot
  DriveState after;
  std::vector<std::string> strays;  // entries in a drive directory that no file of ours names
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char drive : {'A', 'B', 'C'}) {
      fs::create_directories(directory(drive));
      settings.drives[drive - 'A'] = directory(drive).string();
    }
  }
  void TearDown() override { host::testing::clearFault(); }

  fs::path directory(char drive) const {
    return root / std::string(1, static_cast<char>(drive - 'A' + 'a'));
  }

  void lay(const DriveState& files) {
    for (char drive : {'A', 'B', 'C'}) {
      for (const auto& entry : fs::directory_iterator(directory(drive))) fs::remove_all(entry);
    }
    for (const auto& [key, bytes] : files)
      std::ofstream(directory(key.first) / key.second, std::ios::binary) << bytes;
  }

  DriveState read(std::vector<std::string>& strays, const Scenario& scenario) const {
    DriveState state;
    for (char drive : {'A', 'B', 'C'}) {
      for (const auto& entry : fs::directory_iterator(directory(drive))) {
        std::string name = entry.path().filename().string();
        FileKey key{drive, name};
        bool known = scenario.before.count(key) != 0 ||
                     std::find(scenario.written.begin(), scenario.written.end(), key) !=
                         scenario.written.end();
        if (!known) {
          strays.push_back(std::string(1, drive) + ":" + name);
          continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        state[key] = {std::istreambuf_iterator<char>(in), {}};
      }
    }
    return state;
  }

  Outcome run(const Scenario& scenario) {
    Outcome outcome;
    std::string transcript;
    {
      ScriptedFrontEnd front(scenario.keys, &transcript);
      Console console(front, DisplayKind::vga, scenario.tail);
      Files files(settings);
      try {
        zd::Ending ending = runInterview(console, files);
        outcome.status = ending.status;
        outcome.reason = ending.reason;
      } catch (const InputEnded& ended) {
        outcome.thrown = "input ended: " + std::to_string(static_cast<int>(ended.cause));
      } catch (const Signalled& signalled) {
        outcome.thrown = "signal " + std::to_string(signalled.signal);
      }
      outcome.placed = files.placed();
    }
    outcome.last = test::lastSnapshot(transcript);
    outcome.after = read(outcome.strays, scenario);
    return outcome;
  }

  // The clean run and then every operation of it failing in turn with each error.
  void everyFaultIsSafe(const Scenario& scenario) {
    lay(scenario.before);
    host::testing::countOperations();
    Outcome clean = run(scenario);
    const long operations = host::testing::operationsCounted();
    host::testing::clearFault();
    ASSERT_EQ(clean.status, 0) << clean.thrown << clean.last;
    ASSERT_EQ(endingOf(clean.last), Ending::closing) << clean.last;
    ASSERT_TRUE(clean.strays.empty());
    ASSERT_GT(operations, 10);
    DriveState fresh;
    for (const FileKey& key : scenario.written) {
      ASSERT_EQ(clean.after.count(key), 1u) << key.second;
      fresh[key] = clean.after[key];
      ASSERT_NE(fresh[key], scenario.before.count(key) ? scenario.before.at(key) : "")
          << key.second;
    }
    auto same = [](const FileKey& key, const std::string& a, const std::string& b) {
      return key.second == "KV.DEF" ? withoutSpeedFigures(a) == withoutSpeedFigures(b) : a == b;
    };

    long tried = 0, passed = 0, placingFailures = 0;
    std::map<size_t, long> completedBeforeFailure;  // files completed -> failure reports
    for (int error : {ENOSPC, EACCES, EIO, ENOENT}) {
      for (long n = 1; n <= operations; ++n) {
        lay(scenario.before);
        host::testing::planFault(n, error);
        Outcome outcome = run(scenario);
        std::optional<Operation> failed = host::testing::failedOperation();
        host::testing::clearFault();
        ++tried;
        SCOPED_TRACE(scenario.name + ": " + std::strerror(error) + " at operation " +
                     std::to_string(n) + " of " + std::to_string(operations) + "\n" + outcome.last);
        const bool placingFailed =
            outcome.reason.find("could not be put in place") != std::string::npos;
        Ending ending = endingOf(outcome.last);
        EXPECT_NE(ending, Ending::other);
        EXPECT_EQ(outcome.thrown, "");
        if (placingFailed) {
          ++placingFailures;
          EXPECT_EQ(ending, Ending::failureReport);
          EXPECT_TRUE(failed == Operation::rename || failed == Operation::link ||
                      failed == Operation::fsync)
              << "failed kind " << static_cast<int>(failed.value_or(Operation::list));
        }
        // One status for each ending, and a reason for every one but completion.
        const int expected = ending == Ending::closing ? 0 : ending == Ending::manualList ? 4 : 3;
        EXPECT_EQ(outcome.status, expected) << outcome.reason;
        EXPECT_EQ(outcome.reason.empty(), expected == 0) << outcome.reason;
        if (ending == Ending::failureReport) {
          EXPECT_EQ(outcome.reason.rfind("failure ", 0), 0u) << outcome.reason;
        }

        // Each file written is the old one or the new one; none is lost or half written.
        std::vector<bool> fresher;
        for (const FileKey& key : scenario.written) {
          auto found = outcome.after.find(key);
          bool existed = scenario.before.count(key) != 0;
          bool asBefore =
              existed ? found != outcome.after.end() && found->second == scenario.before.at(key)
                      : found == outcome.after.end();
          bool asNew = found != outcome.after.end() && same(key, found->second, fresh[key]);
          EXPECT_TRUE(asBefore || asNew) << key.second;
          fresher.push_back(asNew && !asBefore);
        }
        // Files are completed in order, so the new ones come first: a failure while copying
        // the second support file leaves KV.DEF and the first copy complete, the rest as they
        // were.
        size_t completed = 0;
        while (completed < fresher.size() && fresher[completed]) ++completed;
        for (size_t k = completed; k < fresher.size(); ++k) EXPECT_FALSE(fresher[k]) << k;
        if (placingFailed) {
          EXPECT_EQ(completed, 0u);
        } else if (ending == Ending::closing) {
          EXPECT_EQ(completed, fresher.size());
        } else if (ending == Ending::manualList) {
          EXPECT_EQ(completed, 1u);
        }
        if (ending == Ending::failureReport && !placingFailed) ++completedBeforeFailure[completed];
        // The files the run only reads stay as they are.
        for (const auto& [key, bytes] : scenario.before) {
          if (std::find(scenario.written.begin(), scenario.written.end(), key) !=
              scenario.written.end())
            continue;
          EXPECT_EQ(outcome.after.count(key), 1u) << key.second;
          EXPECT_TRUE(outcome.after.count(key) == 0 || outcome.after.at(key) == bytes)
              << key.second;
        }
        // No unfinished file left behind, unless removing it is what was made to fail.
        if (failed == Operation::remove && outcome.strays.size() == 1) outcome.strays.clear();
        EXPECT_EQ(outcome.strays, std::vector<std::string>{});

        if (HasFailure()) return;  // the first fault that breaks a rule is the one to mend
        ++passed;
      }
    }
    std::string spread;
    for (const auto& [files, count] : completedBeforeFailure)
      spread += " " + std::to_string(count) + " with " + std::to_string(files) + " complete;";
    std::cout << "[ faults   ] " << scenario.name << ": " << operations
              << " operations in a clean run, " << tried << " faults injected, " << passed
              << " passed; failure reports:" << spread << " " << placingFailures
              << " while putting the files in place\n";
    EXPECT_EQ(passed, tried);
    EXPECT_GT(placingFailures, 0);
    // The faults reach every stage: before KV.DEF is complete and between every two copies.
    for (size_t k = 0; k < scenario.written.size(); ++k)
      EXPECT_GT(completedBeforeFailure[k], 0) << "no failure with " << k << " files complete";
  }

  // The clean run with a signal delivered, through the program's own handlers, just before
  // each of its operations in turn: the run ends with the signal and every file as it was,
  // unless the signal comes once every new file is in place for good (the old ones being
  // removed), when the run ends at its ending and the new files stand.
  void everySignalIsSafe(const Scenario& scenario) {
    lay(scenario.before);
    host::testing::countOperations();
    Outcome clean = run(scenario);
    const long operations = host::testing::operationsCounted();
    host::testing::clearFault();
    ASSERT_EQ(clean.status, 0) << clean.thrown;

    // The test's own dispositions, put back afterwards.
    std::vector<int> touched = host::handledSignals();
    touched.insert(touched.end(), {SIGPIPE, SIGXFSZ});
    std::vector<std::pair<int, struct sigaction>> saved;
    for (int signal : touched) {
      saved.push_back({signal, {}});
      sigaction(signal, nullptr, &saved.back().second);
    }
    host::installSignalHandlers();
    long signalled = 0, afterPlacing = 0;
    for (long n = 1; n <= operations; ++n) {
      lay(scenario.before);
      host::testing::planAction(n, [] { ::raise(SIGTERM); });
      Outcome outcome = run(scenario);
      std::optional<Operation> at = host::testing::failedOperation();
      host::testing::clearFault();
      testing::clearPendingSignal();
      SCOPED_TRACE(scenario.name + ": SIGTERM at operation " + std::to_string(n) + " of " +
                   std::to_string(operations));
      EXPECT_EQ(outcome.strays, std::vector<std::string>{});
      if (outcome.thrown == "signal " + std::to_string(SIGTERM) && !outcome.placed) {
        ++signalled;
        for (const FileKey& key : scenario.written) {
          auto found = outcome.after.find(key);
          if (scenario.before.count(key) != 0) {
            EXPECT_TRUE(found != outcome.after.end() && found->second == scenario.before.at(key))
                << key.second;
          } else {
            EXPECT_TRUE(found == outcome.after.end()) << key.second;
          }
        }
      } else {
        // Past the ending point the placed files stand, whether the run then ends at its
        // closing text or with the signal.
        ++afterPlacing;
        EXPECT_TRUE(outcome.status == 0 || outcome.thrown == "signal " + std::to_string(SIGTERM))
            << outcome.thrown;
        EXPECT_TRUE(outcome.placed);
        EXPECT_EQ(at, Operation::remove);  // only the old files' removal is left to do
        for (const FileKey& key : scenario.written) EXPECT_EQ(outcome.after.count(key), 1u);
      }
      if (HasFailure()) break;
    }
    for (const auto& [signal, action] : saved) sigaction(signal, &action, nullptr);
    std::cout << "[ signals  ] " << scenario.name << ": " << signalled << " of " << operations
              << " ended by the signal, " << afterPlacing << " after the files were in place\n";
    // One removal for each file replaced, none for a file that is new.
    long replaced = 0;
    for (const FileKey& key : scenario.written) replaced += scenario.before.count(key);
    EXPECT_EQ(afterPlacing, replaced);
  }

  test::TempDir temp{"faults"};
  fs::path root = temp.path();
  DriveMap settings;
};

TEST_F(FaultInjection, HardDiskRunSurvivesEveryFault) {
  everyFaultIsSafe(hardDiskRun());
}

TEST_F(FaultInjection, FloppyRunWithCopiesSurvivesEveryFault) {
  everyFaultIsSafe(floppyRun());
}

TEST_F(FaultInjection, HardDiskRunSurvivesASignalAtEveryOperation) {
  everySignalIsSafe(hardDiskRun());
}

TEST_F(FaultInjection, FloppyRunSurvivesASignalAtEveryOperation) {
  everySignalIsSafe(floppyRun());
}

// A real small file system, where the host supports mounting one.
class MountedRun : public FaultInjection {
 protected:
  bool mountDrive(char drive, bool readOnly) {
    const fs::path disk = directory(drive);
    skipReason = zd::testing::mountSmallDisk(disk.string(), "16k");
    if (!skipReason.empty()) return false;
    mounted = disk;
    std::ofstream(disk / "KV.DEF", std::ios::binary) << "working\r\n";
    if (readOnly) skipReason = zd::testing::remountReadOnly(disk.string(), "16k");
    if (!skipReason.empty()) return false;
    return true;
  }
  void TearDown() override {
    if (!mounted.empty()) zd::testing::unmountSmallDisk(mounted.string());
    FaultInjection::TearDown();
  }

  // A hard-disk run onto the mounted drive C:; what else is on the disk is left alone.
  std::string runOnC(std::vector<FileKey> alsoThere = {}) {
    Scenario scenario;
    scenario.tail = "DRIVE C";
    scenario.keys = defaults + "\r\r";  // no command processor here: Enter at its question
    scenario.before = {{{'C', "KV.DEF"}, "working\r\n"}};
    scenario.written = {{'C', "KV.DEF"}};
    scenario.written.insert(scenario.written.end(), alsoThere.begin(), alsoThere.end());
    Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.status, 3) << outcome.thrown;
    EXPECT_EQ(outcome.after[FileKey('C', "KV.DEF")], "working\r\n");
    EXPECT_EQ(outcome.strays, std::vector<std::string>{});
    return outcome.last;
  }

  fs::path mounted;
  std::string skipReason;
};

TEST_F(MountedRun, FullDiskReportsError61AndKeepsTheOldFile) {
  if (!mountDrive('C', false)) GTEST_SKIP() << skipReason;
  {  // fill the disk up to its last block
    std::ofstream filler(mounted / "FILLER", std::ios::binary);
    const std::string block(512, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), 512) && filler.flush(); ++i) {
    }
  }
  std::string last = runOnC({{'C', "FILLER"}});
  EXPECT_NE(last.find("Error 61 occurred in line "), std::string::npos) << last;
}

TEST_F(MountedRun, ReadOnlyDiskReportsError70AndKeepsTheOldFile) {
  if (!mountDrive('C', true)) GTEST_SKIP() << skipReason;
  std::string last = runOnC();
  EXPECT_NE(last.find("Error 70 occurred in line "), std::string::npos) << last;
}

}  // namespace
}  // namespace zd
