#pragma once
// What the disk-image tests share: a scratch directory per test, the FAT tools of mtools and
// dosfstools run as a person would run them (through testsupport/fat_image.h), and image bytes
// read and written whole, and image files opened as the program opens them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/block_device.h"
#include "fat/fat_error.h"
#include "testsupport/fat_image.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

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
  // Skips the test unless every tool named is installed.
  bool need(std::initializer_list<const char*> tools) {
    missing = test::missingFatTools(tools);
    return missing.empty();
  }
  static std::string tool(const std::string& name) {
    return shellWord(test::findProgram(name).value_or(name).string());
  }

  // Runs a command line of the tools in a shell and fails the test when it does not succeed;
  // returns its standard output and error.
  std::string ok(const std::string& command) {
    test::ProcessRun run;
    run.program = "/bin/sh";
    run.arguments = {"-c", command};
    // mtools refuses images whose geometry it cannot match to a drive unless told not to.
    run.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};
    test::ProcessResult result = test::runProcess(run);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
    return result.out + result.err;
  }

  static std::string mtoolsImage(const fs::path& image, uint64_t offset) {
    return test::mtoolsImage(image, offset);
  }
  void mcopy(const fs::path& image, const std::vector<uint8_t>& bytes, const std::string& target,
             uint64_t offset = 0) {
    fs::path source = dir / "mcopy-source";
    writeBytes(source, bytes);
    ok(tool("mcopy") + " -o -i " + shellWord(mtoolsImage(image, offset)) + " " +
       shellWord(source.string()) + " " + shellWord("::" + target));
  }
  void mmd(const fs::path& image, const std::string& directory, uint64_t offset = 0) {
    ok(tool("mmd") + " -i " + shellWord(mtoolsImage(image, offset)) + " " +
       shellWord("::" + directory));
  }
  // The file's bytes as mtype shows them, or nothing when mtype cannot find it.
  static std::optional<std::vector<uint8_t>> mtype(const fs::path& image, const std::string& file,
                                                   uint64_t offset = 0) {
    std::optional<std::string> content = test::mtype(mtoolsImage(image, offset), file);
    if (!content) return std::nullopt;
    return text(*content);
  }
  static std::string fsckComplaints(const fs::path& image) { return test::fsckComplaints(image); }
  static std::string fsckComplaintsBeyondLostClusters(const fs::path& image) {
    return test::fsckComplaintsBeyondLostClusters(image);
  }

  zd::test::TempDir scratch{"fat"};
  const fs::path dir = scratch.path();
  std::string missing;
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
