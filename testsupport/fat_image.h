#pragma once
// FAT disk images for tests, made, read and checked by the independent tools a user has: mtools,
// dosfstools (mkfs.fat, fsck.fat) and sfdisk.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/process.h"

namespace zd::test {

// Runs one of the tools as a person would, mtools told that no drive table of the user's
// applies. Throws std::runtime_error when the tool is not installed.
ProcessResult runFatTool(const std::string& name, std::vector<std::string> arguments,
                         const std::string& input = "");
// The names among tools that are not installed, joined by blanks; "" when all are.
std::string missingFatTools(std::initializer_list<const char*> tools);

// mtools' name of the file system that starts offset bytes into image ("IMAGE@@OFFSET").
std::string mtoolsImage(const std::filesystem::path& image, uint64_t offset = 0);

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
// The byte offset of that partition's file system, for mtoolsImage.
inline constexpr uint64_t hardDiskPartitionOffset = 63 * 512;

// The bytes of a file inside an image (an mtoolsImage name) as mtype shows them; nullopt when
// mtype cannot find it.
std::optional<std::string> mtype(const std::string& image, const std::string& dosName);
// The names mdir shows in a directory of an image, long names where there are, in the
// directory's order ("Read Me First.txt", "KV.DEF", a folder with "/" after it).
std::vector<std::string> mdirNames(const std::string& image, const std::string& directory = "");

// What fsck.fat -n finds wrong with the file system in image, one line each, its header and
// summary lines left out; "" when it finds nothing.
std::string fsckComplaints(const std::filesystem::path& image);
// The same, with the complaints a crash is allowed to leave behind passed over: clusters that
// no file owns, the FAT copies differing when the crash fell between writing them, and the
// FAT32 free-cluster summary when it fell between switching an entry and updating it.
std::string fsckComplaintsBeyondLostClusters(const std::filesystem::path& image);

}  // namespace zd::test
