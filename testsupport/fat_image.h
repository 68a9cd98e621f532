#pragma once
// FAT disk images for tests, made by mtools the way a user would make them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

// A formatted 1.44 MB floppy image at image holding each host file under its DOS name (such
// as "KVPR01AB.OVR"). Throws std::runtime_error, with mtools' message, when mtools fails or is
// not installed.
void makeFloppyImage(const std::filesystem::path& image,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files);

}  // namespace zd::test
