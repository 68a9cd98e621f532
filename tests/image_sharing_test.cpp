// Whole runs of the built program onto a floppy image that something else holds as well: another
// run of the program at the same moment, a process that has the image open (an emulator that
// mounted it), DOSBox itself. Never are two writers in one image, and never is an image written
// while another program holds it open: such a run ends with one line naming the holder, and the
// image is byte for byte as before.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/image_file.h"
#include "host/process.h"
#include "testsupport/dosbox.h"
#include "testsupport/fat_image.h"
#include "testsupport/holder_process.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "testsupport/typical_definitions.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// A thread joined however the test ends. Not std::jthread: its stop token waits by Linux's own
// futex call, which the portable build keeps out of the tests too.
class JoinedThread {
 public:
  explicit JoinedThread(std::function<void()> work) : thread_(std::move(work)) {}
  ~JoinedThread() { join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Epson FX with every default, and the same on LPT2: two runs' results told apart.
const std::string kOnLpt1 = "\r\r\r\r\r\r\r";
const std::string kOnLpt2 = "\r2\r\r\r\r\r\r";

const std::map<std::string, std::string> kSupportFiles{
    {"KVPR01AB.OVR", std::string(3000, 'a')}, {"KVPR11AB.OVR", "\x1a"}, {"KVPR16AB.OVR", "MZ"}};
const std::string kOldDefinitions = ".ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n";
const std::string kOtherFile(5000, 'o');

std::string heldLine(char letter, const fs::path& image, pid_t pid) {
  return std::string("drive ") + letter + ": (image " + image.string() + ") is open in " +
         "sleep (process " + std::to_string(pid) + ")";
}

class ImageSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missingFatTools({"mformat", "mcopy", "mtype", "fsck.fat"});
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
  }

  fs::path floppy(const std::string& name, const std::map<std::string, std::string>& files) {
    fs::path image = fs::canonical(temp.path()) / name;
    fs::remove(image);
    EXPECT_EQ(runFatTool("mformat", {"-C", "-i", image.string(), "-f", "1440", "::"}).status, 0);
    for (const auto& [dosName, bytes] : files) {
      fs::path source = temp.write("source", bytes);
      EXPECT_EQ(
          runFatTool("mcopy", {"-o", "-i", image.string(), source.string(), "::" + dosName}).status,
          0);
    }
    return image;
  }

  // The program disk on A: (an old KV.DEF and a file of the user's) and the support disk on B:.
  std::vector<std::string> floppyPair() {
    program = floppy("program.img", {{"KV.DEF", kOldDefinitions}, {"NOTES.TXT", kOtherFile}});
    support = floppy("support.img", kSupportFiles);
    fs::copy_file(program, saved / "program.img", fs::copy_options::overwrite_existing);
    return {"--drive", "A=" + program.string(), "--drive", "B=" + support.string(), "DRIVE", "A"};
  }

  bool programDiskUnchanged() { return sameContent(program, saved / "program.img"); }

  TempDir temp{"sharing"};
  TempDir saved{"sharing-before"};
  fs::path program, support;
};

// A holder found at the start is warned of before the first screen; one that still holds the
// image being written at the end stops the run before anything is put in place. A holder of
// the support disk, which the run only reads, stops nothing.
TEST_F(ImageSharing, AnImageAnotherProgramHoldsIsNotWritten) {
  struct Case {
    char heldDrive;
    bool refused;
  } cases[] = {{'A', true}, {'B', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("held drive ") + c.heldDrive);
    std::vector<std::string> arguments = floppyPair();
    const fs::path& held = c.heldDrive == 'A' ? program : support;
    HolderProcess holder(held);
    ProgramRun run;
    RunResult result = run.run(kOnLpt1, arguments);

    const std::string line = heldLine(c.heldDrive, held, holder.pid());
    EXPECT_EQ(result.err.find("zidoduva: warning: " + line), 0u) << result.err;
    EXPECT_LT(result.out.find("Please choose your printer"), result.out.size());
    if (c.refused) {
      EXPECT_EQ(result.status, 3);
      EXPECT_NE(result.out.find("Error 70 occurred in line 3340"), std::string::npos);
      EXPECT_NE(result.err.find("failure 70 (permission denied): A:KV.DEF: " + line +
                                ": quit it, or unmount the drive in it first, then run again"),
                std::string::npos)
          << result.err;
      EXPECT_TRUE(programDiskUnchanged());
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(withoutSpeedFigures(mtype(program.string(), "KV.DEF").value_or("")).substr(0, 24),
                ".ID FX,80,11,2,0,1,2/N\r\n");
    }
  }
}

// A holder that comes only while the dialogue waits for keys is met at the end: no warning at
// the start, nothing written.
TEST_F(ImageSharing, AHolderThatComesDuringTheDialogueIsMetAtTheEnd) {
  std::vector<std::string> arguments = floppyPair();
  fs::path keys = temp / "keys";
  ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
  RunResult result;
  ProgramRun run;
  JoinedThread dialogue([&] {
    RunOptions options;
    options.arguments = arguments;
    options.inputFile = keys.string();
    result = run.run(options);
  });
  int writer = ::open(keys.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string firstKeys = kOnLpt1.substr(0, kOnLpt1.size() - 1);
  ASSERT_EQ(::write(writer, firstKeys.data(), firstKeys.size()),
            static_cast<ssize_t>(firstKeys.size()));
  // Once the program has taken the keys its look at the start is over.
  for (int pending = 1; pending > 0;) {
    ASSERT_EQ(::ioctl(writer, FIONREAD, &pending), 0);
    if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::optional<HolderProcess> holder;
  holder.emplace(program);
  ASSERT_EQ(::write(writer, "\r", 1), 1);
  ::close(writer);
  dialogue.join();

  EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 3);
  // Refused at the ending point: the failure report of the statement that closed KV.DEF.
  EXPECT_NE(result.out.find("Error 70 occurred in line 3340"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("failure 70 (permission denied): A:KV.DEF: " +
                            heldLine('A', program, holder->pid()) +
                            ": quit it, or unmount the drive in it first, then run again"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(programDiskUnchanged());
}

// DOSBox itself, headless, with the program disk mounted and waiting at a PAUSE.
TEST_F(ImageSharing, DosboxWithTheImageMountedIsNamed) {
  if (!findDosbox()) GTEST_SKIP() << "dosbox not installed";
  std::vector<std::string> arguments = floppyPair();
  DosboxSession session;
  session.mounts = {{'A', program, DosboxMedium::floppyImage}};
  session.commands = {"PAUSE"};
  session.timeoutSeconds = 60;
  // Joined however the test ends; a failed look for DOSBox waits out its time limit.
  JoinedThread emulator([&] { runDosbox(session); });

  // DOSBox holds the image from its imgmount on.
  host::OpenedImage opened = host::openImageFile(program.string(), true);
  ASSERT_TRUE(opened.file);
  std::optional<host::ListedImage> identity = opened.file->listed();
  opened.file.reset();
  ASSERT_TRUE(identity);
  std::vector<host::ImageHolder> holders;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (holders.empty() && std::chrono::steady_clock::now() < deadline) {
    holders = host::holdersOf(*identity).value_or(std::vector<host::ImageHolder>{});
    if (holders.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(holders.size(), 1u);
  const std::string named = std::string("drive A: (image ") + program.string() + ") is open in " +
                            host::describeHolders(holders);

  ProgramRun run;
  RunResult result = run.run(kOnLpt1, arguments);
  ::kill(holders[0].pid, SIGKILL);  // the DOSBox this test started, by its process id

  EXPECT_NE(holders[0].program.find("dosbox"), std::string::npos) << holders[0].program;
  EXPECT_EQ(result.err.find("zidoduva: warning: " + named), 0u) << result.err;
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("failure 70 (permission denied): A:KV.DEF: " + named),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(programDiskUnchanged());
}

// A run that finds the image's write lock held, as another run holds it through its whole
// dialogue, waits a few seconds for it, then meets failure 70 where it first writes the image,
// with the report on the screen, and leaves it as it was (the failure's reason: ImageDrive's
// tests).
TEST_F(ImageSharing, ALockHeldTooLongIsFailure70) {
  std::vector<std::string> arguments = floppyPair();
  int fd = ::open(program.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
  ProgramRun run;
  auto start = std::chrono::steady_clock::now();
  RunResult result = run.run(kOnLpt1, arguments);
  auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);

  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_NE(lastSnapshot(result.out).find("Error 70 occurred in line 3100"), std::string::npos)
      << lastSnapshot(result.out);
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("failure 70 (permission denied): A:KV.DEF on A: (" + program.string() +
                            "): another run of zidoduva holds drive A:"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(programDiskUnchanged());
}

// Two runs onto one image at once, their syncs slowed so that their writes would overlap: one
// waits for the other's lock, or gives up on it with 70, and the image is always sound, the
// user's file intact, KV.DEF one run's whole result.
TEST_F(ImageSharing, TwoRunsAtOnceNeverBothWrite) {
  // What each run writes alone.
  std::map<std::string, std::string> alone;
  for (const std::string& keys : {kOnLpt1, kOnLpt2}) {
    std::vector<std::string> arguments = floppyPair();
    ProgramRun run;
    ASSERT_EQ(run.run(keys, arguments).status, 0);
    alone[keys] = withoutSpeedFigures(mtype(program.string(), "KV.DEF").value_or(""));
  }
  ASSERT_NE(alone[kOnLpt1], alone[kOnLpt2]);

  std::string asanOptions = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // The preloaded library comes before the sanitizer's runtime, which is then told not to mind.
  RunOptions slowed;
  slowed.environment = {{"LD_PRELOAD", ZIDODUVA_SLOW_SYNC_LIBRARY},
                        {"ZIDODUVA_TEST_SYNC_DELAY_MS", "15"},
                        {"ASAN_OPTIONS", asanOptions + ":verify_asan_link_order=0"}};
  int bothWrote = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> arguments = floppyPair();
    ProgramRun one, other;
    RunResult results[2];
    const std::string keys[2] = {kOnLpt1, kOnLpt2};
    std::thread first([&] {
      RunOptions options = slowed;
      options.arguments = arguments;
      options.input = keys[round % 2];
      results[0] = one.run(options);
    });
    RunOptions options = slowed;
    options.arguments = arguments;
    options.input = keys[1 - round % 2];
    results[1] = other.run(options);
    first.join();

    int wrote = 0;
    for (const RunResult& result : results) {
      if (result.status == 0) {
        ++wrote;
        continue;
      }
      EXPECT_EQ(result.status, 3) << result.err;
      EXPECT_NE(result.err.find("another run of zidoduva holds drive A:"), std::string::npos)
          << result.err;
    }
    EXPECT_GE(wrote, 1);
    bothWrote += wrote == 2;
    EXPECT_EQ(fsckComplaints(program), "");
    EXPECT_EQ(mtype(program.string(), "NOTES.TXT"), kOtherFile);
    std::string definitions = withoutSpeedFigures(mtype(program.string(), "KV.DEF").value_or(""));
    EXPECT_TRUE(definitions == alone[kOnLpt1] || definitions == alone[kOnLpt2]) << definitions;
    for (const auto& [name, bytes] : kSupportFiles)
      EXPECT_EQ(mtype(program.string(), name), bytes) << name;
  }
  // Runs this short mostly wait out each other's lock; both wrote, one after the other.
  RecordProperty("rounds where both wrote", bothWrote);
}

}  // namespace
}  // namespace zd::test
