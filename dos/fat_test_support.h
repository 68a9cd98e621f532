#pragma once
// What the disk-image tests share: a scratch directory per test, the FAT tools of mtools and
// dosfstools run as a person would run them, and image bytes read and written whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/fat_error.h"

namespace zd::fat::testing {

namespace fs = std::filesystem;

inline std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  uintmax_t size = fs::file_size(path, error);
  if (error) return {};
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> pattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  unsigned value = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(value >> 16);
  }
  return bytes;
}

inline std::vector<uint8_t> text(std::string_view content) {
  return {content.begin(), content.end()};
}

// The full path of a tool, looked for in PATH and in the system directories that a plain user's
// PATH may lack (fsck.fat lives in /usr/sbin).
inline std::optional<std::string> findTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    fs::path candidate = fs::path(path.substr(start, end - start)) / name;
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; the tools' names in it are resolved through findTool.
inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string shellWord(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// A scratch directory per test, and the tools it needs: a test that lacks one is skipped.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = fs::temp_directory_path() / ("zd-fat-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // mtools refuses images whose geometry it cannot match to a drive unless told not to.
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Skips the test unless every tool named is installed.
  bool need(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
      auto path = findTool(tool);
      if (!path) {
        missing = tool;
        return false;
      }
      paths[tool] = *path;
    }
    return true;
  }
  std::string tool(const std::string& name) { return shellWord(paths.at(name)); }

  // Runs a tool command and fails the test when it does not succeed.
  std::string ok(const std::string& command) {
    CommandResult result = runCommand(command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
  }

  // "img@@offset" for mtools when the file system starts inside the image.
  static std::string mtoolsImage(const fs::path& image, uint64_t offset) {
    return shellWord(image.string() + (offset != 0 ? "@@" + std::to_string(offset) : ""));
  }
  void mcopy(const fs::path& image, const std::vector<uint8_t>& bytes, const std::string& target,
             uint64_t offset = 0) {
    fs::path source = dir / "mcopy-source";
    writeBytes(source, bytes);
    ok(tool("mcopy") + " -o -i " + mtoolsImage(image, offset) + " " + shellWord(source.string()) +
       " " + shellWord("::" + target));
  }
  void mmd(const fs::path& image, const std::string& directory, uint64_t offset = 0) {
    ok(tool("mmd") + " -i " + mtoolsImage(image, offset) + " " + shellWord("::" + directory));
  }
  // The file's bytes as mtype shows them, or nothing when mtype cannot find it.
  std::optional<std::vector<uint8_t>> mtype(const fs::path& image, const std::string& file,
                                            uint64_t offset = 0) {
    fs::path out = dir / "mtype-out";
    CommandResult result = runCommand(tool("mtype") + " -i " + mtoolsImage(image, offset) + " " +
                                      shellWord("::" + file) + " > " + shellWord(out.string()));
    if (result.status != 0) return std::nullopt;
    return readBytes(out);
  }
  std::string mdir(const fs::path& image, const std::string& directory, uint64_t offset = 0) {
    return ok(tool("mdir") + " -a -i " + mtoolsImage(image, offset) + " " +
              shellWord("::" + directory));
  }
  // What fsck.fat -n finds wrong, its header and summary lines left out; empty when clean.
  std::string fsckComplaints(const fs::path& image) {
    CommandResult result = runCommand(tool("fsck.fat") + " -n " + shellWord(image.string()));
    std::string complaints;
    size_t start = 0;
    while (start < result.output.size()) {
      size_t end = result.output.find('\n', start);
      if (end == std::string::npos) end = result.output.size();
      std::string line = result.output.substr(start, end - start);
      start = end + 1;
      if (line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
          line.rfind(image.string() + ":", 0) == 0)
        continue;
      complaints += line + "\n";
    }
    if (result.status != 0 && complaints.empty())
      complaints = "exit status " + std::to_string(result.status);
    return complaints;
  }
  // The same, with the complaints a crash is allowed to leave behind passed over: clusters that
  // no file owns, the FAT copies differing when the crash fell between writing them, and the
  // FAT32 free-cluster summary when it fell between switching the entry and updating it.
  std::string fsckComplaintsBeyondLostClusters(const fs::path& image) {
    std::string all = fsckComplaints(image);
    std::string rest;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      std::string line = all.substr(start, end - start);
      start = end + 1;
      if (line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged." ||
          line == "FATs differ but appear to be intact." || line == "  Using first FAT." ||
          line.rfind("Free cluster summary wrong (", 0) == 0 || line == "  Auto-correcting." ||
          line.rfind("exit status", 0) == 0)
        continue;
      rest += line + "\n";
    }
    return rest;
  }

  fs::path dir;
  std::string missing;
  std::map<std::string, std::string> paths;
};

#define ZD_NEED_TOOLS(...)                                              \
  do {                                                                  \
    if (!need({__VA_ARGS__})) GTEST_SKIP() << missing << " is missing"; \
  } while (0)

// The failure code of what f throws, 0 when it throws nothing.
template <class F>
int failureOf(F&& f) {
  try {
    f();
  } catch (const FatError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace zd::fat::testing
