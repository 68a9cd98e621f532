#pragma once
// FAT disk images for tests, made by mtools the way a user would make them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

// A formatted 1.44 MB floppy image at image holding each host file under its DOS name (such
// as "KVPR01AB.OVR", or "DOS/COMMAND.COM" in a directory). Throws std::runtime_error, with mtools'
// message, when mtools fails or is not installed.
void makeFloppyImage(const std::filesystem::path& image,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files);

// A hard-disk image at image of the given cylinders (of 63 sectors by 16 heads, the geometry
// DOSBox is told), with an MBR partition table whose one primary partition, from the first
// track on, holds a FAT file system of fatBits (16 or 32) with the host files.
void makeHardDiskImage(const std::filesystem::path& image, int cylinders, int fatBits,
                       const std::vector<std::pair<std::string, std::filesystem::path>>& files);

}  // namespace zd::test
