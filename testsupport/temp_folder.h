#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace zd::test {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "zidoduva-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder, creating its folders; returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content);
  // A folder below it, created with its parents.
  std::filesystem::path folder(const std::filesystem::path& relative);

 private:
  std::filesystem::path path_;
};

// The whole content of a file; "" when it cannot be read.
std::string readWhole(const std::filesystem::path& file);

}  // namespace zd::test
