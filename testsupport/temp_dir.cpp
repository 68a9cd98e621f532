#include "testsupport/temp_dir.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace zd::test {

TempDir::TempDir(std::string_view purpose) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("zidoduva-" + std::string(purpose) + ".XXXXXX"))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("cannot make a test directory", pattern,
                                            std::error_code(errno, std::generic_category()));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zd::test
