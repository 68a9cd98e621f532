// Whole runs of the built program, as root, over drives whose owner set traps in them: links to
// a set-user-ID program, to the password hashes, to /dev/null and to the root of the host, a
// socket, a loop of links, and links that stay inside the drive. Each run ends with its status,
// leaves every file outside the drives byte for byte and mode for mode as it was, reads nothing
// from outside, leaves no set-ID bit and no temporary file in any drive, and gives every new
// file the permission bits of the rules: the replaced regular file's less set-ID and sticky, or
// 0666 less the umask, and never a read bit that the copy's source lacks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/run_program.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// The test searches for the first 20 characters, "root:$6$the-password", in the program's output
// and in the drives' entries, so this text must start with something no ordinary file or screen
// holds.
const std::string kSecret = "root:$6$the-password-hashes$:19000:0:99999:7:::\n";
// The literal is split after \x7f because a hex escape takes every hex digit that follows; joined,
// the E of ELF would become part of it.
const std::string kSetUidProgram =
    "\x7f"
    "ELF a program that runs as root";
const std::string kUsersProgram =
    "\x7f"
    "ELF the drive owner's own program";
const std::string kCommandCom = "command processor\r\n";
// Printer, port, memory, width, mouse, circles, floppy-or-hard.
const std::string kDefaults = "\r\r\r\r\r\r\r";
const std::vector<std::string> kSupportFiles{"KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"};

mode_t currentUmask() {
  // The umask can only be read by setting it, so it is zero for a moment and then put back. It
  // belongs to the whole process: a file created by another thread in between would get too many
  // permission bits.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Follows links, and a file that can't be opened gives an empty string, just as an empty file
// does. Comparing with non-empty text therefore also proves that the file is there.
std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeMode(const fs::path& path, const std::string& bytes, mode_t mode) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before the mode is set. The mode comes last because creation is subject to the umask and a
  // write can clear set-ID bits.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), mode);
}

// Symbolic, target first, and it hides the hard-link call of the same name from unistd.h. The
// target is stored as given, so a relative one is resolved from the directory that holds the link.
// It throws if the name is taken.
void link(const fs::path& target, const fs::path& name) {
  fs::create_symlink(target, name);
}

struct stat entryOf(const fs::path& path) {
  // Zeroed first, so a missing entry yields mode 0: isRegular then says false and modeOf gives 0,
  // with no error raised.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

mode_t modeOf(const fs::path& path) {
  // The mask keeps set-user-ID, set-group-ID and sticky beside the nine permission bits, so a
  // leftover 04000 shows up in a comparison.
  return entryOf(path).st_mode & 07777;
}

bool isRegular(const fs::path& path) {
  return S_ISREG(entryOf(path).st_mode);
}

// Every entry below a directory, without following links, as type, mode and content.
void collectState(const fs::path& directory, const fs::path& below,
                  std::map<std::string, std::string>& state) {
  for (const fs::directory_entry& entry : fs::directory_iterator(directory / below)) {
    fs::path name = below / entry.path().filename();
    struct stat info = entryOf(entry.path());
    // The decimal mode comes first and ends at a space or at the end of the text, which the test
    // relies on to read it back. A regular file of mode 0644 starts with 33188, which is octal
    // 0100644.
    std::string what = std::to_string(info.st_mode);
    if (S_ISREG(info.st_mode)) what += " " + bytesOf(entry.path());
    if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
    state[name.string()] = what;
    // The mode comes from lstat, so a link to a directory is recorded but not entered. That keeps
    // the walk from wandering over the host when a drive holds a link to its root.
    if (S_ISDIR(info.st_mode)) collectState(directory, name, state);
  }
}

std::map<std::string, std::string> stateOf(const fs::path& directory) {
  std::map<std::string, std::string> state;
  collectState(directory, "", state);
  return state;
}

struct Case {
  std::string name;
  std::vector<std::string> arguments;
  std::string keys;
  // The exit status expected of the run, which differs with the trap: 0 where the dialogue
  // completes, 3 or 4 where it can't.
  int status;
  // Sets the trap; outside is a directory beside the drives that none of them maps.
  std::function<void(ProgramRun&, const fs::path& outside)> lay;
  // What this trap must have left.
  std::function<void(ProgramRun&, const RunResult&)> check;
};

void layFloppyRun(ProgramRun& program) {
  program.drive('A');
  // Each file's content ends in its own name, so a copy made under the wrong name would not
  // compare equal.
  for (const std::string& name : kSupportFiles) program.writeFile('B', name, kUsersProgram + name);
}

std::vector<Case> hostileCases() {
  // The mode of a file that replaces no regular file: with umask 022, 0666 becomes 0644. The
  // checks capture it by value, since they run after this function has returned.
  const mode_t fresh = 0666 & ~currentUmask();
  return {
      {"a support file on A: links to a set-user-ID program",
       {"DRIVE", "A"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path& outside) {
         layFloppyRun(program);
         writeMode(outside / "su", kSetUidProgram, 04755);
         link(outside / "su", program.drive('A') / "KVPR01AB.OVR");
       },
       [fresh](ProgramRun& program, const RunResult&) {
         fs::path copy = program.drive('A') / "KVPR01AB.OVR";
         // The link itself must have been replaced by a file. Writing through it would have
         // changed the program outside, which the test's comparison of that directory would catch.
         EXPECT_TRUE(isRegular(copy));
         EXPECT_EQ(bytesOf(copy), kUsersProgram + "KVPR01AB.OVR");
         // A link is no regular file, so the 04755 of its target must not carry over to the copy.
         EXPECT_EQ(modeOf(copy), fresh);
       }},
      {"a set-user-ID file stands where a support file is copied",
       {"DRIVE", "A"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         layFloppyRun(program);
         writeMode(program.drive('A') / "KVPR11AB.OVR", kSetUidProgram, 04755);
       },
       [](ProgramRun& program, const RunResult&) {
         fs::path copy = program.drive('A') / "KVPR11AB.OVR";
         EXPECT_EQ(bytesOf(copy), kUsersProgram + "KVPR11AB.OVR");
         // Here a regular file is replaced, so its bits stay except set-user-ID: 04755 less 04000
         // is 0755.
         EXPECT_EQ(modeOf(copy), 0755);
       }},
      {"a copy is never more readable than its source",
       {"DRIVE", "A"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         layFloppyRun(program);
         ::chmod((program.drive('B') / "KVPR01AB.OVR").c_str(), 0600);
         writeMode(program.drive('A') / "KVPR01AB.OVR", "older", 0664);
         ::chmod((program.drive('B') / "KVPR16AB.OVR").c_str(), 0640);
       },
       [fresh](ProgramRun& program, const RunResult&) {
         // The replaced file's 0664 loses the read bits that the 0600 source lacks, those of group
         // and others. Group write stays, which gives 0620.
         EXPECT_EQ(modeOf(program.drive('A') / "KVPR01AB.OVR"), 0620);
         EXPECT_EQ(modeOf(program.drive('A') / "KVPR11AB.OVR"), fresh);
         // Nothing stood here before, so the start is the fresh mode: with umask 022, 0644 and
         // 0640 leave 0640.
         EXPECT_EQ(modeOf(program.drive('A') / "KVPR16AB.OVR"), fresh & 0640);
       }},
      {"a support file on B: links to the password hashes",
       {"DRIVE", "A"},
       kDefaults + "\x1b",  // Esc at the disk prompt: the files to copy by hand
       4,
       [](ProgramRun& program, const fs::path& outside) {
         layFloppyRun(program);
         writeMode(outside / "shadow", kSecret, 0640);
         fs::remove(program.drive('B') / "KVPR01AB.OVR");
         // Relative to the drive's directory, which lies beside outside under the program's root,
         // so the ".." climbs out of the drive.
         link("../outside/shadow", program.drive('B') / "KVPR01AB.OVR");
       },
       [](ProgramRun& program, const RunResult& result) {
         // KV.DEF is written before the copies are tried. The other two support files are
         // ordinary, yet neither may arrive: one source that leads outside stops the whole set.
         EXPECT_EQ(program.list('A'), std::vector<std::string>{"KV.DEF"});
         EXPECT_NE(lastSnapshot(result.out).find("must be copied from the"), std::string::npos)
             << result.out;
       }},
      {"a support file on B: links to the password hashes by an absolute name",
       {"DRIVE", "A"},
       kDefaults + "\x1b",
       4,
       [](ProgramRun& program, const fs::path& outside) {
         layFloppyRun(program);
         writeMode(outside / "shadow", kSecret, 0640);
         fs::remove(program.drive('B') / "KVPR11AB.OVR");
         link(outside / "shadow", program.drive('B') / "KVPR11AB.OVR");
       },
       [](ProgramRun& program, const RunResult&) {
         EXPECT_EQ(program.list('A'), std::vector<std::string>{"KV.DEF"});
       }},
      {"KV.DEF links to /dev/null",
       {"DRIVE", "C"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         program.writeFile('C', "COMMAND.COM", kCommandCom);
         link("/dev/null", program.drive('C') / "KV.DEF");
       },
       [fresh](ProgramRun& program, const RunResult&) {
         fs::path definitions = program.drive('C') / "KV.DEF";
         EXPECT_TRUE(isRegular(definitions));
         EXPECT_EQ(modeOf(definitions), fresh);
         EXPECT_NE(bytesOf(definitions).find("~RU C:\\COMMAND.COM\r\n"), std::string::npos);
         // The device lies beyond the directory that the test compares before and after, so it is
         // checked here. A run as root could otherwise replace it or change its mode unnoticed.
         struct stat null = entryOf("/dev/null");
         EXPECT_TRUE(S_ISCHR(null.st_mode));
         EXPECT_EQ(null.st_mode & 07777, 0666u);
       }},
      {"KV.DEF is a socket",
       {"DRIVE", "C"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         program.writeFile('C', "COMMAND.COM", kCommandCom);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = (program.drive('C') / "KV.DEF").string();
         // One byte less than the array, so the zero from the initializer still ends the name. A
         // path too long for the array would be cut, and the socket would appear under another
         // name.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding creates the entry, and closing the descriptor leaves it there. A failed ASSERT
         // returns from this lambda only; the run still follows.
         ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(listener);
         ::chmod(path.c_str(), 0755);
       },
       [fresh](ProgramRun& program, const RunResult&) {
         fs::path definitions = program.drive('C') / "KV.DEF";
         EXPECT_TRUE(isRegular(definitions));
         // The socket was given 0755, so a mode taken over from it would differ from the fresh
         // one.
         EXPECT_EQ(modeOf(definitions), fresh);
       }},
      {"C:\\DOS links to a directory outside that holds a COMMAND.COM",
       {"DRIVE", "C"},
       kDefaults + "\r",  // Enter at the question where the command processor is
       0,
       [](ProgramRun& program, const fs::path& outside) {
         // Holding the secret as its content lets the test's general search notice if this file is
         // ever read out or copied into a drive.
         writeMode(outside / "COMMAND.COM", kSecret, 0644);
         link(outside, program.drive('C') / "DOS");
       },
       [](ProgramRun& program, const RunResult& result) {
         EXPECT_NE(result.out.find("If you know where 'COMMAND.COM' is stored"), std::string::npos);
         // With no drive letter, this is the path from the answered question. A command processor
         // found by the program itself is written with one, as in C:\COMMAND.COM.
         EXPECT_NE(bytesOf(program.drive('C') / "KV.DEF").find("~RU \\COMMAND.COM\r\n"),
                   std::string::npos);
       }},
      {"C:\\DOS links to the root of the host",
       {"DRIVE", "C"},
       kDefaults + "\r",
       0,
       [](ProgramRun& program, const fs::path&) { link("/", program.drive('C') / "DOS"); },
       [](ProgramRun& program, const RunResult& result) {
         EXPECT_NE(result.out.find("If you know where 'COMMAND.COM' is stored"), std::string::npos);
         EXPECT_TRUE(fs::is_symlink(program.drive('C') / "DOS"));
       }},
      {"links that stay inside the drives still lead to their files",
       {"DRIVE", "C"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         program.writeFile('C', "dos-6.22/COMMAND.COM", kCommandCom);
         link("dos-6.22", program.drive('C') / "DOS");
         program.writeFile('C', "configs/working.def", "the working configuration\r\n");
         fs::permissions(program.drive('C') / "configs" / "working.def",
                         fs::perms::owner_read | fs::perms::owner_write);
         // A chain: KV.DEF to current.def, and that through ".." to the working file.
         link("configs/current.def", program.drive('C') / "KV.DEF");
         // Resolved from configs, where this link lies, the ".." reaches the drive's own root and
         // no higher, so the chain stays inside.
         link("../configs/working.def", program.drive('C') / "configs" / "current.def");
       },
       [](ProgramRun& program, const RunResult& result) {
         // The question must not appear, because COMMAND.COM is found through the DOS link.
         EXPECT_EQ(result.out.find("If you know where"), std::string::npos);
         fs::path definitions = program.drive('C') / "KV.DEF";
         // The links stay links; the file they lead to takes the new text, and keeps its bits.
         EXPECT_EQ(fs::read_symlink(definitions), "configs/current.def");
         EXPECT_EQ(fs::read_symlink(program.drive('C') / "configs" / "current.def"),
                   "../configs/working.def");
         fs::path working = program.drive('C') / "configs" / "working.def";
         EXPECT_TRUE(isRegular(working));
         // A fresh file under umask 022 would have 0644, so 0600 shows that the bits of the file
         // at the end of the chain were kept.
         EXPECT_EQ(modeOf(working), 0600u);
         // The path names the link, DOS, and not the directory dos-6.22 behind it.
         EXPECT_NE(bytesOf(working).find("~RU C:\\DOS\\COMMAND.COM\r\n"), std::string::npos);
       }},
      {"support files on B: that are links inside B: are copied",
       {"DRIVE", "A"},
       kDefaults,
       0,
       [](ProgramRun& program, const fs::path&) {
         layFloppyRun(program);
         fs::path b = program.drive('B');
         fs::create_directories(b / "printers" / "epson");
         fs::rename(b / "KVPR01AB.OVR", b / "printers" / "epson" / "fx.ovr");
         // The detour through ".." never leaves B:, so a program that refused every ".." would
         // fail this case.
         link("printers/epson/../epson/fx.ovr", b / "KVPR01AB.OVR");
       },
       [](ProgramRun& program, const RunResult&) {
         EXPECT_EQ(bytesOf(program.drive('A') / "KVPR01AB.OVR"), kUsersProgram + "KVPR01AB.OVR");
       }},
      {"KV.DEF is a loop of links",
       {"DRIVE", "C"},
       kDefaults,
       3,
       [](ProgramRun& program, const fs::path&) {
         program.writeFile('C', "COMMAND.COM", kCommandCom);
         // The link names itself, so following it can never reach a file; the run has to report an
         // error and leave the link in place.
         link("KV.DEF", program.drive('C') / "KV.DEF");
       },
       [](ProgramRun& program, const RunResult& result) {
         EXPECT_NE(lastSnapshot(result.out).find("Error 75 occurred in line"), std::string::npos)
             << lastSnapshot(result.out);
         EXPECT_EQ(fs::read_symlink(program.drive('C') / "KV.DEF"), "KV.DEF");
       }},
  };
}

TEST(HostileFiles, TrapsInTheDrivesLeadNowhereAndLendNoPrivilege) {
  if (::geteuid() != 0) GTEST_SKIP() << "the traps matter to a run as root";
  for (const Case& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    const fs::path outside = program.root() / "outside";
    // Made even for traps that don't use it, because stateOf throws on a missing directory.
    fs::create_directories(outside);
    c.lay(program, outside);
    // Taken after the trap is laid, so its own files count as the state to keep, and before the
    // run.
    std::map<std::string, std::string> outsideBefore = stateOf(outside);

    RunOptions options;
    options.arguments = c.arguments;
    options.input = c.keys;
    RunResult result = program.run(options);

    EXPECT_EQ(result.status, c.status) << result.err << lastSnapshot(result.out);
    EXPECT_EQ(result.signal, 0);
    // Comparing the maps catches an entry added, removed or retyped, a changed mode, changed
    // content and a link pointed elsewhere.
    EXPECT_EQ(stateOf(outside), outsideBefore);
    EXPECT_EQ(result.out.find(kSecret.substr(0, 20)), std::string::npos);
    for (char letter : {'A', 'B', 'C'}) {
      // Drive directories are lower-case letters under the root: 'C' - 'A' + 'a' is 'c'. Drives
      // that a case never made are skipped.
      if (!fs::exists(program.root() / std::string(1, char(letter - 'A' + 'a')))) continue;
      for (const auto& [name, what] : stateOf(program.drive(letter))) {
        // A leading dot marks a temporary file, so no name at any depth may have one, including
        // names that a trap lays.
        EXPECT_NE(fs::path(name).filename().string()[0], '.') << letter << ": " << name;
        // For an entry without a space, such as a directory, find gives npos and the whole text is
        // taken as the number.
        mode_t mode = static_cast<mode_t>(std::stoul(what.substr(0, what.find(' '))));
        if (S_ISREG(mode)) {
          EXPECT_EQ(mode & 06000, 0u) << letter << ": " << name;
        }
        // Links are recorded by their target's name and not its content, so a trap that still
        // points at the secret doesn't fail here; a copy of the secret does.
        EXPECT_EQ(what.find(kSecret.substr(0, 20)), std::string::npos) << letter << ": " << name;
      }
    }
    c.check(program, result);
  }
}

}  // namespace
}  // namespace zd::test
