/*
 * Makes a uniquely named directory for a test, fills it with files and folders on request, and
 * deletes the tree when the object goes. Creation either yields a directory that did not exist
 * before or throws, so the other methods can rely on the path. The free functions read a file
 * whole and compare two files or two trees piece by piece.
 */
#include "testsupport/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zd::test {

TempDir::TempDir(std::string_view purpose) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("zidoduva-" + std::string(purpose) + ".XXXXXX"))
          .string();
#ifdef _WIN32
  // No mkdtemp here: names are drawn until one is free, create_directory failing on one taken.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = pattern;
    // Only the six X's at the end of the pattern are replaced.
    for (size_t i = name.size() - 6; i < name.size(); ++i)
      name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    // A taken name returns false and leads to another draw; other errors throw from here.
    if (std::filesystem::create_directory(name)) path_ = name;
  }
  if (path_.empty())
    throw std::filesystem::filesystem_error("cannot make a test directory", pattern,
                                            std::make_error_code(std::errc::file_exists));
#else
  // mkdtemp writes the chosen name over the X's in pattern itself, so pattern is the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("cannot make a test directory", pattern,
                                            std::error_code(errno, std::generic_category()));
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     std::string_view content) {
  // relative must not be absolute, or joining would drop path_ and the file would land outside the
  // directory.
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Catches a failed open too, as writing to an unopened stream sets its error state.
  if (!stream) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::filesystem::path TempDir::folder(const std::filesystem::path& relative) {
  std::filesystem::path made = path_ / relative;
  std::filesystem::create_directories(made);
  return made;
}

std::string readWhole(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

namespace {

bool sameBytes(const std::filesystem::path& one, const std::filesystem::path& other) {
  std::error_code errorOne, errorOther;
  uintmax_t sizeOne = std::filesystem::file_size(one, errorOne);
  uintmax_t sizeOther = std::filesystem::file_size(other, errorOther);
  // A file whose size cannot be read counts as different, even from itself.
  if (errorOne || errorOther || sizeOne != sizeOther) return false;
  std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
  // Held by the object, not the heap: a heap block this size would stay with the test.
  std::array<char, 4096> pieceA{}, pieceB{};
  while (a && b) {
    a.read(pieceA.data(), pieceA.size());
    b.read(pieceB.data(), pieceB.size());
    // The last piece may be short: 5000 bytes come as 4096 and then 904, and only the bytes just
    // read are compared.
    if (a.gcount() != b.gcount() ||
        !std::equal(pieceA.begin(), pieceA.begin() + a.gcount(), pieceB.begin()))
      return false;
  }
  // Both must have stopped at their end; a file that could not be opened stops the loop without
  // eof.
  return a.eof() && b.eof();
}

std::set<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder));
  return files;
}

}  // namespace

bool sameContent(const std::filesystem::path& one, const std::filesystem::path& other) {
  if (!std::filesystem::is_directory(one) || !std::filesystem::is_directory(other))
    return sameBytes(one, other);
  std::set<std::filesystem::path> files = filesBelow(one);
  // Only regular files are listed, so an extra empty folder makes no difference.
  if (files != filesBelow(other)) return false;
  for (const std::filesystem::path& file : files)
    if (!sameBytes(one / file, other / file)) return false;
  return true;
}

}  // namespace zd::test
