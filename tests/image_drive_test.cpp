// Whole runs of the built program onto disk images. Each way an image can fail ends the dialogue
// with its failure report and leaves every image byte for byte as it was, and so does a run whose
// input ends early or that a signal ends. A floppy installation onto an image that other tools
// wrote leaves a file system that they find sound, with their long names and files intact.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/fat_image.h"
#include "testsupport/program_path.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "testsupport/typical_definitions.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// An Epson FX with every default, installed onto the drive of the tail.
const std::string kAllDefaults = "\r\r\r\r\r\r\r";

std::map<std::string, std::string> supportFiles() {
  std::string large(10000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + 3) % 256);
  return {{"KVPR01AB.OVR", large}, {"KVPR11AB.OVR", "\x1a"}, {"KVPR16AB.OVR", "MZ\r\n\x1a\0\xff"}};
}

const std::string kOldDefinitions = ".ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n";

// The test's folder of images, made and read by the tools. Public, so that the table of
// situations below can lay out its images.
class ImageRuns : public ::testing::Test {
 public:
  void SetUp() override {
    std::string missing = missingFatTools({"mformat", "mcopy", "mmd", "mdel", "mattrib", "mtype",
                                           "mdir", "fsck.fat", "mkfs.fat", "sfdisk"});
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
  }

  // An image formatted by mformat (its arguments after the image) holding the files, written by
  // mcopy under the names given, long or short.
  fs::path floppy(const std::string& name, const std::map<std::string, std::string>& files,
                  std::vector<std::string> format = {"-f", "1440"}) {
    fs::path image = temp / name;
    std::vector<std::string> arguments{"-C", "-i", image.string()};
    arguments.insert(arguments.end(), format.begin(), format.end());
    arguments.push_back("::");
    tool("mformat", arguments);
    for (const auto& [dosName, bytes] : files) put(image.string(), dosName, bytes);
    return image;
  }

  void put(const std::string& image, const std::string& dosName, const std::string& bytes) {
    fs::path source = temp.write("source", bytes);
    tool("mcopy", {"-o", "-i", image, source.string(), "::" + dosName});
  }

  void tool(const std::string& name, const std::vector<std::string>& arguments) {
    ProcessResult result = runFatTool(name, arguments);
    ASSERT_EQ(result.status, 0) << name << ": " << result.err;
  }

  // The program disk on A: (with an old KV.DEF) and the support disk on B:, as arguments.
  fs::path programDisk() { return floppy("program.img", {{"KV.DEF", kOldDefinitions}}); }
  std::vector<std::string> floppyPair(const fs::path& program) {
    fs::path support = floppy("support.img", supportFiles());
    return {"--drive", "A=" + program.string(), "--drive", "B=" + support.string(), "DRIVE", "A"};
  }

  // A copy of the folder as it is now, to hold it against with sameContent.
  fs::path copyOfFolder() {
    fs::path copy = saved.path() / "copy";
    fs::remove_all(copy);
    fs::copy(temp.path(), copy, fs::copy_options::recursive);
    return copy;
  }

  TempDir temp{"images"};
  TempDir saved{"images-before"};
};

// ---------------------------------------------------------------------------------------------
// Each failure of an image, on the step that meets it: the report, status 3 with the failure on
// standard error, and not one byte of any image changed.

struct Situation {
  const char* name;
  // Lays out the images in the test's folder; returns the program's arguments.
  std::function<std::vector<std::string>(ImageRuns&)> prepare;
  std::string report;
};

std::ostream& operator<<(std::ostream& out, const Situation& situation) {
  return out << situation.name;
}

class ImageFailure : public ImageRuns, public ::testing::WithParamInterface<Situation> {};

const Situation situations[] = {
    {"TruncatedImage",
     [](ImageRuns& test) {
       fs::path image = test.programDisk();
       fs::resize_file(image, 1000 * 1024);  // the boot sector still tells of 1440 KiB
       return test.floppyPair(image);
     },
     "Error 72 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"ImageWithoutWriteBits",
     [](ImageRuns& test) {
       fs::path image = test.programDisk();
       // Refused even to root, who could write it.
       fs::permissions(image, fs::perms::owner_read | fs::perms::group_read);
       return test.floppyPair(image);
     },
     "Error 70 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"ReadOnlyDosboxMount",
     [](ImageRuns& test) {
       test.programDisk();
       test.floppy("support.img", supportFiles());
       fs::path conf = test.temp.write("dosbox.conf",
                                       "[autoexec]\n"
                                       "imgmount a program.img -t floppy -ro\n"
                                       "imgmount b support.img -t floppy\n");
       return std::vector<std::string>{"--dosbox-conf", conf.string(), "DRIVE", "A"};
     },
     "Error 70 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"ReadOnlyDefinitionsFile",
     [](ImageRuns& test) {
       fs::path image = test.programDisk();
       test.tool("mattrib", {"-i", image.string(), "+r", "::KV.DEF"});
       return test.floppyPair(image);
     },
     "Error 70 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"FullFloppy",
     [](ImageRuns& test) {
       // Of the 2847 clusters of 512 bytes the old KV.DEF takes one and the filler all but one:
       // the new KV.DEF needs two beside the old one.
       fs::path image = test.programDisk();
       fs::path filler = test.temp / "filler";
       std::ofstream{filler};
       fs::resize_file(filler, 1456640);
       test.tool("mcopy", {"-i", image.string(), filler.string(), "::FILLER.BIN"});
       return test.floppyPair(image);
     },
     "Error 61 occurred in line 3340 of module ZIDODUVA at address 1D00:0D0C"},
    {"FullRootDirectory",
     [](ImageRuns& test) {
       // A root directory of one sector: 16 entries, every one taken.
       std::map<std::string, std::string> files;
       for (int i = 0; i < 16; ++i) files["FILE" + std::to_string(i) + ".TXT"] = "x";
       fs::path image = test.floppy("program.img", files, {"-f", "1440", "-r", "1"});
       return test.floppyPair(image);
     },
     "Error 67 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"MissingImage", [](ImageRuns& test) { return test.floppyPair(test.temp / "elsewhere.img"); },
     "Error 71 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
    {"MissingPartition",
     [](ImageRuns& test) {
       fs::path shell = test.temp.write("COMMAND.COM", "shell");
       fs::path image = test.temp / "hard.img";
       makeHardDiskImage(image, 20, 16, {{"COMMAND.COM", shell}});
       return std::vector<std::string>{"--drive", "C=" + image.string() + "@3", "DRIVE", "C"};
     },
     "Error 72 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C"},
};

TEST_P(ImageFailure, EndsWithTheReportAndLeavesTheImagesAsTheyWere) {
  std::vector<std::string> arguments = GetParam().prepare(*this);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path before = copyOfFolder();

  ProgramRun program;
  RunOptions options;
  options.arguments = arguments;
  options.input = kAllDefaults;
  RunResult run = program.run(options);

  // The report's code on standard error, with the drive and the image named; a missing image
  // was named at the start too.
  EXPECT_EQ(run.status, 3) << run.err;
  const std::string code = GetParam().report.substr(6, 2);
  std::string ending = run.err;
  if (ending.rfind("zidoduva: warning: ", 0) == 0) ending.erase(0, ending.find('\n') + 1);
  EXPECT_EQ(ending.rfind("zidoduva: failure " + code + " (", 0), 0u) << run.err;
  EXPECT_NE(ending.find(temp.path().string()), std::string::npos) << run.err;
  EXPECT_EQ(std::count(ending.begin(), ending.end(), '\n'), 1) << run.err;
  std::string last = lastSnapshot(run.out);
  EXPECT_NE(last.find("\n" + GetParam().report + "\n"), std::string::npos) << last;
  EXPECT_TRUE(sameContent(temp.path(), before)) << "an image changed, or a file appeared";
}

INSTANTIATE_TEST_SUITE_P(Situations, ImageFailure, ::testing::ValuesIn(situations),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// A run that ends without reaching an ending of the dialogue keeps nothing, not even in the free
// space of the image: the input ends, or SIGTERM comes, while the dialogue waits for the support
// disk with the new KV.DEF complete in the image.

TEST_F(ImageRuns, InputEndedOrSignalLeavesTheImagesByteForByte) {
  fs::path program =
      floppy("program.img", {{"KV.DEF", kOldDefinitions}, {"KVPR01AB.OVR", "an older copy"}});
  fs::path support = floppy("support.img", {});  // the support files are not on it
  const fs::path before = copyOfFolder();
  for (int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "input ended" : "SIGTERM");
    ProgramRun run;
    RunOptions options;
    options.arguments = {
        "--drive", "A=" + program.string(), "--drive", "B=" + support.string(), "DRIVE", "A"};
    options.input = kAllDefaults;
    options.signal = signal;
    // The answer before it is the last key; its screen goes out only once the dialogue waits
    // again, at the support disk's prompt.
    options.signalAfter = "Are you installing to a FLOPPY or a HARD drive";
    RunResult result = run.run(options);

    EXPECT_EQ(result.status, signal == 0 ? 1 : 128 + signal) << result.err;
    std::string last = lastSnapshot(result.out);
    EXPECT_NE(last.find("The SKARVEL Definitions/Defaults file is:  A:KV.DEF"), std::string::npos)
        << last;
    EXPECT_NE(last.find("Please put the 'SKARVEL PRINTER SUPPORT' disk in drive B:"),
              std::string::npos)
        << last;
    EXPECT_TRUE(sameContent(temp.path(), before)) << "an image changed";
  }
}

// ---------------------------------------------------------------------------------------------
// A floppy installation onto an image that mtools wrote, with a lower-case KV.DEF, long names,
// a long-named folder and the deleted entries of a long name: the tools find the file system
// sound, every name of theirs still there, and the new files as the same run writes them into a
// folder.

TEST_F(ImageRuns, FloppyInstallationKeepsWhatOtherToolsWrote) {
  fs::path program = floppy("program.img", {{"kv.def", kOldDefinitions},
                                            {"Read Me First.txt", "read me\r\n"},
                                            {"KvPr01Ab.ovr", std::string(9000, 'o')},
                                            {"A long name to delete.dat", std::string(3000, 'd')},
                                            {"another long file name.bin", "kept"}});
  tool("mdel", {"-i", program.string(), "::A long name to delete.dat"});
  tool("mmd", {"-i", program.string(), "::Long Folder Name"});
  put(program.string(), "Long Folder Name/Inner file with a long name.txt", "inner");
  fs::path support = floppy("support.img", supportFiles());
  // The support disk is write-protected: it is only read.
  fs::permissions(support, fs::perms::owner_read | fs::perms::group_read);
  const fs::path supportBefore = copyOfFolder() / "support.img";

  ProgramRun onImages;
  RunResult run = onImages.run(kAllDefaults, {"--drive", "A=" + program.string(), "--drive",
                                              "B=" + support.string(), "DRIVE", "A"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(lastSnapshot(run.out).find("SKARVEL/3 is customized and ready for use."),
            std::string::npos)
      << lastSnapshot(run.out);

  EXPECT_EQ(fsckComplaints(program), "");
  std::vector<std::string> names = mdirNames(program.string());
  EXPECT_EQ(
      std::set<std::string>(names.begin(), names.end()),
      (std::set<std::string>{"kv.def", "Read Me First.txt", "KvPr01Ab.ovr", "KVPR11AB.OVR",
                             "KVPR16AB.OVR", "another long file name.bin", "Long Folder Name/"}));
  EXPECT_EQ(names.size(), 7u) << "no name twice";
  EXPECT_EQ(mdirNames(program.string(), "Long Folder Name"),
            std::vector<std::string>{"Inner file with a long name.txt"});
  EXPECT_EQ(mtype(program.string(), "Read Me First.txt"), "read me\r\n");
  EXPECT_EQ(mtype(program.string(), "another long file name.bin"), "kept");
  EXPECT_EQ(mtype(program.string(), "Long Folder Name/Inner file with a long name.txt"), "inner");
  for (const auto& [name, bytes] : supportFiles()) EXPECT_EQ(mtype(program.string(), name), bytes);
  EXPECT_TRUE(sameContent(support, supportBefore));

  // The definitions are what the same answers write into a folder.
  ProgramRun onFolders;
  onFolders.drive('A');
  for (const auto& [name, bytes] : supportFiles()) onFolders.writeFile('B', name, bytes);
  ASSERT_EQ(onFolders.run(kAllDefaults, {"DRIVE", "A"}).status, 0);
  std::optional<std::string> definitions = mtype(program.string(), "KV.DEF");
  ASSERT_TRUE(definitions);
  EXPECT_EQ(withoutSpeedFigures(*definitions),
            withoutSpeedFigures(onFolders.readFile('A', "KV.DEF")));
}

}  // namespace
}  // namespace zd::test

namespace zd::test {
namespace {

// ---------------------------------------------------------------------------------------------
// The support disk kept as a CD image made by genisoimage: the files are read from it, and it
// stays as it was.

TEST_F(ImageRuns, SupportDiskAsACdImage) {
  std::string missing = missingFatTools({"genisoimage"});
  if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
  fs::path program = programDisk();
  fs::path tree = temp / "cd";
  fs::create_directories(tree);
  for (const auto& [name, bytes] : supportFiles()) {
    std::ofstream out(tree / name, std::ios::binary);
    out << bytes;
  }
  fs::path cd = temp / "support.iso";
  ProcessResult made = runFatTool("genisoimage", {"-quiet", "-o", cd.string(), tree.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path before = copyOfFolder() / "support.iso";

  ProgramRun run;
  RunResult result = run.run(kAllDefaults, {"--drive", "A=" + program.string(), "--drive",
                                            "B=" + cd.string(), "DRIVE", "A"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(lastSnapshot(result.out).find("SKARVEL/3 is customized and ready for use."),
            std::string::npos)
      << lastSnapshot(result.out);
  for (const auto& [name, bytes] : supportFiles()) EXPECT_EQ(mtype(program.string(), name), bytes);
  EXPECT_EQ(fsckComplaints(program), "");
  EXPECT_TRUE(sameContent(cd, before));
}

// ---------------------------------------------------------------------------------------------
// Another program writes into the program disk's image while the dialogue waits at the support
// disk's prompt, with the new KV.DEF already staged in it (the user copies a file with mtools,
// then puts the support disk in): that file survives whatever the run then does, and the image
// stays sound.

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST_F(ImageRuns, AFileWrittenWhileTheDialogueWaitsSurvives) {
  fs::path program = programDisk();
  fs::path support = floppy("support.img", {});  // the disk is put in during the wait
  std::string other(20000, '\0');
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<char>(i * 13 % 251);
  fs::path otherFile = temp.write("other", other);
  std::string mcopy = shellQuoted(findProgram("mcopy").value().string());
  std::string putSupport;
  for (const auto& [name, bytes] : supportFiles()) {
    fs::path source = temp.write(name, bytes);
    putSupport += mcopy;
    putSupport += " -i " + shellQuoted(support.string());
    putSupport += " " + shellQuoted(source.string());
    putSupport += " ::" + name + "; ";
  }
  fs::path out = temp / "transcript";
  // The keys up to the prompt, then (once the dialogue waits there: the screen before it is out)
  // the other program's write and the support disk, then the key that answers the prompt.
  std::string script =
      "( printf '" + kAllDefaults + "'; i=0; until grep -q 'Are you installing to a FLOPPY' " +
      shellQuoted(out.string()) +
      " 2>/dev/null || [ $i -ge 400 ]; do sleep 0.05; i=$((i+1)); done; " + mcopy + " -i " +
      shellQuoted(program.string()) + " " + shellQuoted(otherFile.string()) + " ::OTHER.TXT; " +
      putSupport + "printf '\\r' ) | " + shellQuoted(programPath()) +
      " --drive A=" + shellQuoted(program.string()) +
      " --drive B=" + shellQuoted(support.string()) + " DRIVE A > " + shellQuoted(out.string());
  ProcessRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", script};
  run.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    run.environment.emplace_back(std::string("ZIDODUVA_DRIVE_") + letter, std::nullopt);
  run.environment.emplace_back("ZIDODUVA_RECORD", std::nullopt);
  ProcessResult result = runProcess(run);

  std::ifstream in(out, std::ios::binary);
  std::string transcript((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(transcript.find("PRINTER SUPPORT' disk in drive B"), std::string::npos)
      << "the run never waited at the prompt";
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fsckComplaints(program), "");
  EXPECT_EQ(mtype(program.string(), "OTHER.TXT"), other);
  std::string last = lastSnapshot(transcript);
  if (last.find("customized and ready") != std::string::npos) {
    EXPECT_NE(mtype(program.string(), "KV.DEF"), kOldDefinitions);
    for (const auto& [name, bytes] : supportFiles())
      EXPECT_EQ(mtype(program.string(), name), bytes);
  } else {
    EXPECT_NE(last.find("Error 70"), std::string::npos) << last;
    EXPECT_EQ(mtype(program.string(), "KV.DEF"), kOldDefinitions);
  }
}

}  // namespace
}  // namespace zd::test
