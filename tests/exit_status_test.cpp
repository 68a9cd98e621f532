// Whole runs of the built program that end in every way it can: each exit status has one
// meaning, and every ending but completion one line on standard error saying why. 0: the
// configuration completed. 3: the failure report. 4: stopped by the user. 1 and 128+N before the
// run's files were put in place: every file the run would have written is exactly as it was,
// whether the transcript or the key record could not be written out, the input held no keys, or
// a signal came; after it, the placed files stand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/small_disk.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// Printer, port, memory, width, mouse, circles, floppy-or-hard.
const std::string kDefaults = "\r\r\r\r\r\r\r";
const std::string kWorking = ".ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n";
const std::vector<std::string> kSupportFiles{"KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"};

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A floppy installation on A: over older files: a run that completes replaces all four.
void layFloppyRun(ProgramRun& program) {
  program.writeFile('A', "KV.DEF", kWorking);
  for (const std::string& name : kSupportFiles) {
    program.writeFile('A', name, "older " + name);
    program.writeFile('B', name, "newer " + name);
  }
}

void expectFloppyFilesAsBefore(ProgramRun& program) {
  EXPECT_EQ(program.readFile('A', "KV.DEF"), kWorking);
  for (const std::string& name : kSupportFiles)
    EXPECT_EQ(program.readFile('A', name), "older " + name);
  std::vector<std::string> expected{"KV.DEF"};
  expected.insert(expected.end(), kSupportFiles.begin(), kSupportFiles.end());
  EXPECT_EQ(program.list('A'), expected);  // no temporary left beside them
}

TEST(ExitStatus, ATranscriptThatCannotBeWrittenOutKeepsEveryOldFile) {
  struct Case {
    std::string name;
    std::string outputFile;
    bool readerGone = false;
    bool closed = false;
  };
  for (const Case& c : {Case{"into /dev/full", "/dev/full"}, Case{"reader gone", "", true},
                        Case{"standard output closed", "", false, true}}) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    layFloppyRun(program);
    RunOptions options;
    options.arguments = {"DRIVE", "A"};
    options.input = kDefaults;
    options.outputFile = c.outputFile;
    options.closeOutput = c.readerGone;
    options.outputClosedAtStart = c.closed;
    RunResult result = program.run(options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "zidoduva: standard output closed before the dialogue ended; every file is as it "
              "was before the run\n");
    expectFloppyFilesAsBefore(program);
  }
}

// The transcript's last write, after the files were put in place, waits for a reader that never
// reads; a signal then must end the run at once, not wait with the write, and the files put in
// place stand, as standard error says.
TEST(ExitStatus, ASignalDuringAStalledTranscriptWriteEndsTheRun) {
  ProgramRun program;
  layFloppyRun(program);
  RunOptions options;
  options.arguments = {"DRIVE", "A"};
  options.input = kDefaults;
  options.stallOutput = true;
  options.signal = SIGTERM;
  options.timeoutSeconds = 10;
  RunResult result = program.run(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(result.err, "zidoduva: stopped by SIGTERM; the configuration was written\n");
  EXPECT_NE(program.readFile('A', "KV.DEF"), kWorking);
  for (const std::string& name : kSupportFiles)  // all there on A:, so none was copied
    EXPECT_EQ(program.readFile('A', name), "older " + name);
}

// One run for each way a run ends: the status, the one line on standard error, and the files.
TEST(ExitStatus, EachEndingHasItsStatusItsLineAndItsFiles) {
  const std::string keepAll = "; every file is as it was before the run\n";
  const std::string diskPrompt = "at the support-disk prompt for drive B:";
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int signal = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
    int status;
    std::string err;  // exactly; "DRIVE-A" stands for drive A's host path
    bool definitionsNew;
  };
  const std::vector<Case> cases{
      {"completed", {"DRIVE", "A"}, kDefaults, 0, {{"ZIDODUVA_DRIVE_B", "support"}}, 0, "", true},
      {"failure report: a mistyped drive path",
       {"--drive", "C=typo-dir", "DRIVE", "C"},
       kDefaults + "\r",
       0,
       {},
       3,
       "zidoduva: warning: drive C: is typo-dir, which does not exist; the drive has no disk in "
       "it\nzidoduva: failure 71 (drive not ready): C: is typo-dir, which does not exist\n",
       false},
      {"the break key",
       {"DRIVE", "A"},
       "\x03",
       0,
       {},
       4,
       "zidoduva: stopped by the break key (Ctrl-C) at \"Please choose your printer by number (1 "
       "-  22 , default =  6 ):\"" +
           keepAll,
       false},
      {"Esc at the disk prompt",
       {"DRIVE", "A"},
       kDefaults + "\x1b",
       0,
       {},
       4,
       "zidoduva: stopped by Esc at the support-disk prompt for drive B:; KV.DEF was written to "
       "A: (DRIVE-A), and KVPR01AB.OVR, KVPR11AB.OVR and KVPR16AB.OVR are still to be copied by "
       "hand from the support disk to A: (DRIVE-A)\n",
       true},
      {"input ended at the disk prompt",
       {"DRIVE", "A"},
       kDefaults,
       0,
       {},
       1,
       "zidoduva: the input ended before the dialogue did, " + diskPrompt + keepAll,
       false},
      {"a wrong setting",
       {"DRIVE", "A"},
       kDefaults,
       0,
       {{"ZIDODUVA_DISPLAY", "paper"}},
       2,
       "",
       false},
      {"a signal at the disk prompt",
       {"DRIVE", "A"},
       kDefaults,
       SIGTERM,
       {},
       128 + SIGTERM,
       "zidoduva: stopped by SIGTERM" + keepAll,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    program.writeFile('A', "KV.DEF", kWorking);
    program.drive('B');  // no support files on it: the disk prompt comes
    // The support disk of a completed run, in B:'s place.
    for (const std::string& name : kSupportFiles)
      program.writeFile('C', "support/" + name, "newer " + name);
    RunOptions options;
    options.arguments = c.arguments;
    options.input = c.input;
    options.signal = c.signal;
    // Written out when the dialogue waits at the disk prompt.
    options.signalAfter = "Are you installing to a FLOPPY or a HARD drive";
    options.environment = c.environment;
    RunResult result = program.run(options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 2) {
      EXPECT_EQ(result.err.rfind("zidoduva: ", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.out, "");
    } else {
      std::string err = c.err;
      for (size_t at; (at = err.find("DRIVE-A")) != std::string::npos;)
        err.replace(at, 7, program.drive('A').string());
      EXPECT_EQ(result.err, err);
      EXPECT_EQ(result.out.substr(result.out.size() - 2), "\f\n");  // the last snapshot
    }
    EXPECT_EQ(program.readFile('A', "KV.DEF") != kWorking, c.definitionsNew);
    std::vector<std::string> onA{"KV.DEF"};
    if (c.status == 0) onA.insert(onA.end(), kSupportFiles.begin(), kSupportFiles.end());
    EXPECT_EQ(program.list('A'), onA);
    EXPECT_EQ(program.list('B'), std::vector<std::string>{});
  }
}

// A drive path that does not exist is named before the first screen, even when the dialogue
// then gets no key at all.
TEST(ExitStatus, AMissingDrivePathIsNamedAtTheStart) {
  ProgramRun program;
  RunOptions options;
  options.arguments = {"--drive", "A=kv3-progam.img", "DRIVE", "A"};
  options.environment = {{"ZIDODUVA_DRIVE_B", "/nowhere/kv3-support.img@1"},
                         {"ZIDODUVA_DRIVE_D", ""}};  // empty: a drive with no disk, on purpose
  RunResult result = program.run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "zidoduva: warning: drive A: is kv3-progam.img, which does not exist; the drive has no "
            "disk in it\n"
            "zidoduva: warning: drive B: is /nowhere/kv3-support.img@1, which does not exist; the "
            "drive has no disk in it\n"
            "zidoduva: the input ended before the dialogue did, at \"Please choose your printer by "
            "number (1 -  22 , default =  6 ):\"; every file is as it was before the run\n");
}

// The files are put in place at the ending point, where a failure can still be reported: a disk
// made read-only while the dialogue waits at the support-disk prompt turns the Esc there into
// the failure report of the statement that closed KV.DEF, status 3, with KV.DEF as before.
TEST(ExitStatus, AFailureAtTheEndingPointIsTheFailureReport) {
  ProgramRun program;
  const fs::path disk = program.drive('A');
  if (std::string why = zd::testing::mountSmallDisk(disk.string(), "64k"); !why.empty())
    GTEST_SKIP() << why;
  program.writeFile('A', "KV.DEF", kWorking);
  program.drive('B');
  RunOptions options;
  options.arguments = {"DRIVE", "A"};
  options.input = kDefaults;
  options.signalAfter = "Are you installing to a FLOPPY or a HARD drive";  // at the disk prompt
  bool remounted = false;
  options.afterOutput = [&] {
    remounted = zd::testing::remountReadOnly(disk.string(), "64k").empty();
  };
  options.moreInput = "\x1b";
  RunResult result = program.run(options);
  std::vector<std::string> left = program.list('A');
  std::string definitions = program.readFile('A', "KV.DEF");
  zd::testing::unmountSmallDisk(disk.string());
  ASSERT_TRUE(remounted) << std::strerror(errno);

  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "zidoduva: failure 70 (permission denied): A:KV.DEF on A: (" +
                            disk.string() + "): " + std::strerror(EROFS) +
                            "; it could not be put in place, and every file is as it was before "
                            "the run\n");
  const std::string last = lastSnapshot(result.out);
  EXPECT_NE(last.find("ESC to stop:\nError 70 occurred in line 3340 of module ZIDODUVA"),
            std::string::npos)
      << last;
  EXPECT_EQ(last.find("these files must be copied"), std::string::npos) << last;
  EXPECT_EQ(definitions, kWorking);
  // The new file could not be removed from a read-only disk either; the next run takes it away.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(".KV.DEF.", 0), 0u) << left[0];
  EXPECT_EQ(left[1], "KV.DEF");
}

// Every signal whose default would end the process ends the run in order instead: status 128
// plus the signal, the file being written abandoned and the old one kept.
TEST(ExitStatus, EverySignalThatWouldEndTheProgramEndsTheRunInOrder) {
  std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT,      SIGTERM, SIGUSR1,   SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF,      SIGXCPU, SIGSTKFLT, SIGPWR,
                           SIGIO,   SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
  for (int signal : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(signal));
    ProgramRun program;
    program.writeFile('C', "KV.DEF", kWorking);
    RunOptions options;
    options.arguments = {"DRIVE", "C"};
    options.input = kDefaults;  // then the command-processor question waits, KV.DEF open
    options.signal = signal;
    options.signalAfter = "CIRCLE HANDLING";  // flushed when the question waits
    RunResult result = program.run(options);
    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_EQ(program.list('C'), std::vector<std::string>{"KV.DEF"});
    EXPECT_EQ(program.readFile('C', "KV.DEF"), kWorking);
  }
}

// Beyond the file-size limit (ulimit -f 1) a write fails as on a full disk: the failure report
// at the first support file too large for it, KV.DEF (small enough) complete, and no signal.
TEST(ExitStatus, AFileSizeLimitEndsWithTheFullDiskReport) {
  ProgramRun program;
  program.writeFile('A', "KV.DEF", kWorking);
  for (const std::string& name : kSupportFiles)
    program.writeFile('B', name, std::string(3000, 's'));
  RunOptions options;
  options.arguments = {"DRIVE", "A"};
  options.input = kDefaults;
  options.fileSizeLimit = 1024;
  RunResult result = program.run(options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err.rfind("zidoduva: failure 61 (disk full): A:KVPR01AB.OVR on A: (", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("): 3000 bytes needed, "), std::string::npos) << result.err;
  EXPECT_NE(lastSnapshot(result.out).find("Error 61 occurred in line"), std::string::npos)
      << lastSnapshot(result.out);
  EXPECT_NE(program.readFile('A', "KV.DEF"), kWorking);
  EXPECT_EQ(program.list('A'), std::vector<std::string>{"KV.DEF"});  // no temporary left
}

TEST(ExitStatus, UsageTextThatCannotBeWrittenIsAFailure) {
  struct Case {
    std::string argument;
    std::string outputFile;
    bool readerGone = false;
    bool closed = false;
  };
  for (const Case& c : {Case{"--help", "/dev/full"}, Case{"--version", "", true},
                        Case{"--help", "", false, true}}) {
    SCOPED_TRACE(c.argument + (c.readerGone ? " to a reader gone" : " " + c.outputFile));
    ProgramRun program;
    RunOptions options;
    options.arguments = {c.argument};
    options.outputFile = c.outputFile;
    options.closeOutput = c.readerGone;
    options.outputClosedAtStart = c.closed;
    RunResult result = program.run(options);
    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("zidoduva: cannot write to standard output: ", 0), 0u) << result.err;
  }
}

// An endless stream of bytes that are no keys ends as an input that ended, soon.
TEST(ExitStatus, InputOfNothingButNulBytesEndsAsTheInputEnded) {
  ProgramRun program;
  program.writeFile('C', "KV.DEF", kWorking);
  RunOptions options;
  options.arguments = {"DRIVE", "C"};
  options.inputFile = "/dev/zero";
  options.timeoutSeconds = 10;
  RunResult result = program.run(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "zidoduva: the input ended before the dialogue did, at \"Please choose your printer by "
            "number (1 -  22 , default =  6 ):\"; every file is as it was before the run\n");
  EXPECT_EQ(program.list('C'), std::vector<std::string>{"KV.DEF"});
}

// A run killed outright leaves its temporary file; the next run that writes the same target
// takes it away, but not one of a run still going, nor one of another target.
TEST(ExitStatus, ALeftoverOfAKilledRunIsRemovedByTheNextRun) {
  ProgramRun program;
  program.writeFile('C', "KV.DEF", kWorking);
  RunOptions killed;
  killed.arguments = {"DRIVE", "C"};
  killed.input = kDefaults;  // then the command-processor question waits, KV.DEF open
  killed.signal = SIGKILL;
  killed.signalAfter = "CIRCLE HANDLING";  // flushed when the question waits
  RunResult first = program.run(killed);
  EXPECT_EQ(first.signal, SIGKILL);
  std::vector<std::string> left = program.list('C');
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(left[0].rfind(".KV.DEF.", 0), 0u);
  const std::string running = ".KV.DEF." + std::to_string(::getpid()) + "-1.tmp";
  const std::string otherTarget = ".KVPR01AB.OVR" + left[0].substr(7);
  program.writeFile('C', running, "a run still going");
  program.writeFile('C', otherTarget, "another target's");

  RunResult second = program.run(kDefaults + "\r", {"DRIVE", "C"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(program.list('C'), (std::vector<std::string>{running, otherTarget, "KV.DEF"}));
  EXPECT_NE(program.readFile('C', "KV.DEF"), kWorking);
}

TEST(ExitStatus, AWrongSettingShowsALongValueCutShort) {
  ProgramRun program;
  RunOptions options;
  options.environment = {{"ZIDODUVA_RECORD", "/no/such/directory/" + std::string(100000, 'k')}};
  RunResult result = program.run(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_LT(result.err.size(), 400u) << result.err.size();
  EXPECT_NE(result.err.find("ZIDODUVA_RECORD"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

// The key record names a file that is not a plain file of its own: refused before anything is
// shown, every file left as it was; or a file the run would write, which then fails as a
// read-only file and holds the keys.
TEST(KeyRecord, NamesThatCannotBeTheRecordAreRefused) {
  struct Case {
    std::string name;
    std::function<std::string(ProgramRun&)> record;  // lays it, returns its name
    bool recordIsInput = false;
    bool recordIsOutput = false;
    bool recordIsImage = false;  // drive A: is partition 1 of it
  };
  const std::vector<Case> cases{
      {"/dev/stdin on a pipe", [](ProgramRun&) { return std::string("/dev/stdin"); }},
      {"a FIFO",
       [](ProgramRun& program) {
         fs::path fifo = program.root() / "keys.fifo";
         ::mkfifo(fifo.c_str(), 0600);
         return fifo.string();
       }},
      {"a device", [](ProgramRun&) { return std::string("/dev/null"); }},
      {"a link to a plain file",
       [](ProgramRun& program) {
         program.writeFile('C', "real.keys", "earlier keys");
         fs::create_symlink("real.keys", program.drive('C') / "answers.keys");
         return (program.drive('C') / "answers.keys").string();
       }},
      {"the file that is standard input",
       [](ProgramRun& program) {
         program.writeFile('C', "answers.keys", kDefaults);
         return (program.drive('C') / "answers.keys").string();
       },
       true},
      {"the file that is standard output",
       [](ProgramRun& program) {
         program.writeFile('C', "answers.keys", "");
         return (program.drive('C') / "answers.keys").string();
       },
       false, true},
      {"the disk image of a drive",
       [](ProgramRun& program) {
         program.writeFile('C', "disk.img", "a hard-disk image");
         return (program.drive('C') / "disk.img").string();
       },
       false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    program.writeFile('C', "KV.DEF", kWorking);
    const std::string record = c.record(program);
    RunOptions options;
    options.arguments = {"DRIVE", "C"};
    options.input = kDefaults + "\r";
    if (c.recordIsInput) options.inputFile = record;
    if (c.recordIsOutput) options.outputFile = record;
    options.environment = {{"ZIDODUVA_RECORD", record}};
    if (c.recordIsImage) options.environment.push_back({"ZIDODUVA_DRIVE_A", record + "@1"});
    options.timeoutSeconds = 10;
    RunResult result = program.run(options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err.rfind("zidoduva: ZIDODUVA_RECORD must name a regular file", 0), 0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(program.readFile('C', "KV.DEF"), kWorking);
    if (c.recordIsInput) {
      EXPECT_EQ(bytesOf(record), kDefaults);
    }
    if (c.recordIsImage) {
      EXPECT_EQ(bytesOf(record), "a hard-disk image");
    }
  }
}

TEST(KeyRecord, TheRecordIsNeverAFileOfTheRunNorTheOtherWayRound) {
  ProgramRun program;
  program.writeFile('C', "KV.DEF", kWorking);
  program.writeFile('C', "COMMAND.COM", "command processor");
  RunOptions options;
  options.arguments = {"DRIVE", "C"};
  options.input = kDefaults;
  options.environment = {{"ZIDODUVA_RECORD", (program.drive('C') / "KV.DEF").string()}};
  RunResult result = program.run(options);
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(lastSnapshot(result.out).find("Error 70 occurred in line"), std::string::npos)
      << lastSnapshot(result.out);
  EXPECT_EQ(program.readFile('C', "KV.DEF"), kDefaults);  // the keys, recorded
  EXPECT_EQ(program.list('C'), (std::vector<std::string>{"COMMAND.COM", "KV.DEF"}));

  // Beside the files it stays allowed, as in the README's example.
  RunOptions beside = options;
  beside.environment = {{"ZIDODUVA_RECORD", "answers.keys"}};
  result = program.run(beside);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(program.readFile('C', "answers.keys"), kDefaults);
  EXPECT_NE(program.readFile('C', "KV.DEF").find("~RU C:\\COMMAND.COM"), std::string::npos);
}

// A record on a disk that is full: the first key cannot be written, and the run ends as when
// standard output closes, with the files as they were.
TEST(KeyRecord, ARecordThatCannotBeWrittenEndsTheRun) {
  ProgramRun program;
  layFloppyRun(program);
  fs::path disk = program.root() / "full";
  fs::create_directories(disk);
  if (std::string why = zd::testing::mountSmallDisk(disk.string(), "4k"); !why.empty())
    GTEST_SKIP() << why;
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(512, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), 512) && filler.flush(); ++i) {
    }
  }
  RunOptions options;
  options.arguments = {"DRIVE", "A"};
  options.input = kDefaults;
  options.environment = {{"ZIDODUVA_RECORD", (disk / "answers.keys").string()}};
  RunResult result = program.run(options);
  zd::testing::unmountSmallDisk(disk.string());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string("zidoduva: the key record could not be written (") +
                            std::strerror(ENOSPC) + "); every file is as it was before the run\n");
  expectFloppyFilesAsBefore(program);
}

}  // namespace
}  // namespace zd::test
