#pragma once
// A fresh directory of its own under the system's temporary directory, removed with all it holds
// when the object goes, so that tests never share or leave files.

#include <filesystem>
#include <string>
#include <string_view>

namespace zd::test {

class TempDir {
 public:
  // purpose becomes part of the name, to tell leftovers of a crashed test apart.
  explicit TempDir(std::string_view purpose = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view part) const { return path_ / part; }
  // Writes a file below the directory, making its directories; returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content);
  // A directory below it, made with its parents.
  std::filesystem::path folder(const std::filesystem::path& relative);

 private:
  std::filesystem::path path_;
};

// The whole content of a file; "" when it cannot be read.
std::string readWhole(const std::filesystem::path& file);

// Whether one and other, two files or two folders, hold the same: the same bytes, or below the
// folders the same regular files by name, each with the same bytes. Compared a piece at a time,
// so that disk images cost the test no memory.
bool sameContent(const std::filesystem::path& one, const std::filesystem::path& other);

}  // namespace zd::test
