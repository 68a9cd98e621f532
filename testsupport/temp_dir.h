#pragma once
// A fresh directory of its own under the system's temporary directory, removed with all it holds
// when the object goes, so that tests never share or leave files.

#include <filesystem>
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

 private:
  std::filesystem::path path_;
};

}  // namespace zd::test
