#pragma once
// Where the web page hands its disk images to the program: each image it holds is a file of the
// in-memory file system in this folder, the page's own bytes (handed over, not copied), which
// the run reads and changes in place. Nothing else on the web host is a file: no host folders.

#include <string>
#include <string_view>

namespace zd::host::web {

inline constexpr std::string_view pageImageFolder = "/drives/";

// The path the page gives the image of a drive slot ('A', 'B', 'C').
inline std::string pageImagePath(char drive) {
  return std::string(pageImageFolder) + drive + ".img";
}

// Whether the path names a file of the page's folder, as the page names them: the folder itself
// and anything beneath a subfolder are none of its images.
inline bool namesPageImage(std::string_view path) {
  if (!path.starts_with(pageImageFolder)) return false;
  std::string_view name = path.substr(pageImageFolder.size());
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name != "." && name != "..";
}

}  // namespace zd::host::web
