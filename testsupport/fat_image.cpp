/*
 * Makes and inspects FAT images by running mtools, dosfstools and sfdisk as child processes. Each
 * run goes through runFatTool, which finds the program and sets its environment, input and time
 * limit. The steps that build an image go through succeed, which turns a failing exit status into
 * an exception, while mtype and fsckComplaints judge the status themselves. Both makers replace
 * the old image, format the new one and only then copy the host files in, so the image file is the
 * only state carried from step to step.
 */
#include "testsupport/fat_image.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace zd::test {

namespace {

// Runs a tool that must succeed.
std::string succeed(const std::string& name, std::vector<std::string> arguments,
                    const std::string& input = "") {
  ProcessResult result = runFatTool(name, std::move(arguments), input);
  if (result.status != 0) throw std::runtime_error(name + " failed: " + result.err);
  return result.out;
}

// Copies the host files in, making the directories their DOS names go through.
void copyInto(const std::string& image,
              const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::set<std::string> made;
  for (const auto& [dosName, host] : files) {
    // Parents come before children, as mmd needs: "DOS/SUB/A.TXT" gives "DOS", then "DOS/SUB". A
    // name without a slash skips the loop.
    for (size_t slash = dosName.find('/'); slash != std::string::npos;
         slash = dosName.find('/', slash + 1)) {
      std::string directory = dosName.substr(0, slash);
      // The set spans all the files, so a directory that two of them share is made once; a second
      // mmd would meet a name clash.
      if (made.insert(directory).second) succeed("mmd", {"-i", image, "::" + directory});
    }
    // With -o a DOS name given twice is overwritten without a question, and the later host file
    // stays.
    succeed("mcopy", {"-o", "-i", image, host.string(), "::" + dosName});
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

ProcessResult runFatTool(const std::string& name, std::vector<std::string> arguments,
                         const std::string& input) {
  std::optional<std::filesystem::path> program = findProgram(name);
  // Checked before the start, because a missing program would otherwise show only as the child's
  // exit status 127.
  if (!program) throw std::runtime_error(name + " is not installed");
  ProcessRun run;
  run.program = *program;
  run.arguments = std::move(arguments);
  // Without a drive table of the user's, mtools would refuse images it cannot check against
  // one.
  run.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
  run.timeoutSeconds = 20;
  // runProcess writes this into a pipe before the child starts, so it must fit the pipe whole;
  // empty input becomes /dev/null.
  run.input = input;
  return runProcess(run);
}

std::string missingFatTools(std::initializer_list<const char*> tools) {
  std::string missing;
  for (const char* tool : tools) {
    if (findProgram(tool)) continue;
    if (!missing.empty()) missing += ' ';
    missing += tool;
  }
  return missing;
}

std::string mtoolsImage(const std::filesystem::path& image, uint64_t offset) {
  // mtools reads "@@" as a byte offset into the file: offset 32256 gives "disk.img@@32256".
  return image.string() + (offset != 0 ? "@@" + std::to_string(offset) : "");
}

void makeFloppyImage(const std::filesystem::path& image,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::filesystem::remove(image);
  succeed("mformat", {"-C", "-f", "1440", "-i", image.string(), "::"});
  copyInto(image.string(), files);
}

void makeHardDiskImage(const std::filesystem::path& image, int cylinders, int fatBits,
                       const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  // The byte offset in sectors serves both as the length of a track and as the partition's first
  // sector.
  constexpr long track = hardDiskPartitionOffset / 512;
  // With tracks of 63 sectors, 20 cylinders make 20 * 16 * 63 = 20160 sectors, or 10321920 bytes.
  // The partition then has 20160 - 63 = 20097 sectors, and halving that for mkfs.fat gives 10048
  // blocks; the odd sector stays unused, so the file system never runs past the partition.
  const long sectors = static_cast<long>(cylinders) * 16 * track;
  std::filesystem::remove(image);
  std::ofstream(image).close();  // an empty file to size
  std::filesystem::resize_file(image, static_cast<uintmax_t>(sectors) * 512);
  // sfdisk takes the start in sectors and, as no size is given, lets the partition run to the end
  // of the image, which must therefore have its full size already.
  succeed("sfdisk", {"-q", image.string()},
          "start=" + std::to_string(track) + ", type=" + (fatBits == 32 ? "0c" : "06") + "\n");
  // mkfs.fat counts blocks of 1 KiB.
  succeed("mkfs.fat", {"-F", std::to_string(fatBits), "--offset", std::to_string(track),
                       image.string(), std::to_string((sectors - track) / 2)});
  // mkfs.fat was given the partition's start in sectors, but mtools needs it in bytes.
  copyInto(mtoolsImage(image, hardDiskPartitionOffset), files);
}

std::optional<std::string> mtype(const std::string& image, const std::string& dosName) {
  ProcessResult result = runFatTool("mtype", {"-i", image, "::" + dosName});
  // Any failure of mtype counts as not found; an empty file gives an empty string instead.
  if (result.status != 0) return std::nullopt;
  return result.out;
}

std::vector<std::string> mdirNames(const std::string& image, const std::string& directory) {
  // -b shows each entry as its full mtools path, "::/DIR/Name".
  std::string prefix = "::/" + (directory.empty() ? "" : directory + "/");
  std::vector<std::string> names;
  for (std::string& line : linesOf(succeed("mdir", {"-b", "-a", "-i", image, prefix})))
    if (line.rfind(prefix, 0) == 0) names.push_back(line.substr(prefix.size()));
  return names;
}

std::string fsckComplaints(const std::filesystem::path& image) {
  // With -n fsck.fat only reports and leaves the image as it is.
  ProcessResult result = runFatTool("fsck.fat", {"-n", image.string()});
  std::string complaints;
  for (const std::string& line : linesOf(result.out + result.err)) {
    // The version banner and the closing summary, which starts with the image's path, appear on
    // good images too.
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind(image.string() + ":", 0) == 0)
      continue;
    complaints += line + "\n";
  }
  // A failure without any message must not look like an image without complaints.
  if (result.status != 0 && complaints.empty())
    complaints = "exit status " + std::to_string(result.status) + "\n";
  return complaints;
}

std::string fsckComplaintsBeyondLostClusters(const std::filesystem::path& image) {
  std::string rest;
  for (const std::string& line : linesOf(fsckComplaints(image))) {
    // Messages with fixed wording are compared whole and those that go on with details by their
    // beginning, so a line that matches none of these is kept.
    if (line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged." ||
        line == "FATs differ but appear to be intact." || line == "  Using first FAT." ||
        line.rfind("Free cluster summary wrong (", 0) == 0 || line == "  Auto-correcting." ||
        line.rfind("exit status", 0) == 0)
      continue;
    rest += line + "\n";
  }
  return rest;
}

}  // namespace zd::test
