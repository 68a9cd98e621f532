#include "testsupport/fat_image.h"

#include <stdexcept>

#include "testsupport/process.h"

namespace zd::test {

namespace {

void runMtool(const std::string& name, std::vector<std::string> arguments) {
  std::optional<std::filesystem::path> program = findProgram(name);
  if (!program) throw std::runtime_error(name + " is not installed (package mtools)");
  ProcessRun run;
  run.program = *program;
  run.arguments = std::move(arguments);
  // Without a drive table of the user's, mtools would refuse images it cannot check against
  // one.
  run.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
  run.timeoutSeconds = 20;
  ProcessResult result = runProcess(run);
  if (result.status != 0) throw std::runtime_error(name + " failed: " + result.err);
}

}  // namespace

void makeFloppyImage(const std::filesystem::path& image,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::filesystem::remove(image);
  runMtool("mformat", {"-C", "-f", "1440", "-i", image.string(), "::"});
  for (const auto& [dosName, host] : files)
    runMtool("mcopy", {"-o", "-i", image.string(), host.string(), "::" + dosName});
}

}  // namespace zd::test
