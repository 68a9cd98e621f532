/*
 * Makes a numbered folder for a test, writes files and folders below it, and removes the tree on
 * destruction. The name joins prefix, process id and a counter shared by all objects of the
 * process, so a later object goes on from the next number.
 */
#include "testsupport/temp_folder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zd::test {
namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  // The process id keeps test binaries that run side by side (ctest -j) apart.
  static int counter = 0;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    path_ = base / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++));
    std::error_code error;
    // False without an error means the folder already exists, perhaps left by an earlier process
    // with the same id: if number 0 is taken, 1 is tried. A real error ends the loop below.
    if (fs::create_directory(path_, error)) return;
    if (error) throw fs::filesystem_error("cannot create a test folder", path_, error);
  }
}

TempFolder::~TempFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

fs::path TempFolder::write(const fs::path& relative, std::string_view content) {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!stream) throw std::runtime_error("cannot write " + file.string());
  return file;
}

fs::path TempFolder::folder(const fs::path& relative) {
  fs::path made = path_ / relative;
  fs::create_directories(made);
  return made;
}

std::string readWhole(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

}  // namespace zd::test
