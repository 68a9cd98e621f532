#include "testsupport/fat_image.h"

#include <fstream>
#include <set>
#include <stdexcept>

#include "testsupport/process.h"

namespace zd::test {

namespace {

void runTool(const std::string& name, std::vector<std::string> arguments,
             const std::string& input = "") {
  std::optional<std::filesystem::path> program = findProgram(name);
  if (!program) program = findProgram("/usr/sbin/" + name);
  if (!program) throw std::runtime_error(name + " is not installed");
  ProcessRun run;
  run.program = *program;
  run.arguments = std::move(arguments);
  // Without a drive table of the user's, mtools would refuse images it cannot check against
  // one.
  run.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
  run.timeoutSeconds = 20;
  run.input = input;
  ProcessResult result = runProcess(run);
  if (result.status != 0) throw std::runtime_error(name + " failed: " + result.err);
}

// Copies the host files in, making the directories their DOS names go through.
void copyInto(const std::string& image,
              const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::set<std::string> made;
  for (const auto& [dosName, host] : files) {
    for (size_t slash = dosName.find('/'); slash != std::string::npos;
         slash = dosName.find('/', slash + 1)) {
      std::string directory = dosName.substr(0, slash);
      if (made.insert(directory).second) runTool("mmd", {"-i", image, "::" + directory});
    }
    runTool("mcopy", {"-o", "-i", image, host.string(), "::" + dosName});
  }
}

}  // namespace

void makeFloppyImage(const std::filesystem::path& image,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::filesystem::remove(image);
  runTool("mformat", {"-C", "-f", "1440", "-i", image.string(), "::"});
  copyInto(image.string(), files);
}

void makeHardDiskImage(const std::filesystem::path& image, int cylinders, int fatBits,
                       const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  constexpr long track = 63;
  const long sectors = static_cast<long>(cylinders) * 16 * track;
  std::filesystem::remove(image);
  std::ofstream{image};
  std::filesystem::resize_file(image, static_cast<uintmax_t>(sectors) * 512);
  runTool("sfdisk", {"-q", image.string()},
          "start=" + std::to_string(track) + ", type=" + (fatBits == 32 ? "0c" : "06") + "\n");
  // mkfs.fat counts blocks of 1 KiB.
  runTool("mkfs.fat", {"-F", std::to_string(fatBits), "--offset", std::to_string(track),
                       image.string(), std::to_string((sectors - track) / 2)});
  copyInto(image.string() + "@@" + std::to_string(track * 512), files);
}

}  // namespace zd::test
