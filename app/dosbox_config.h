#pragma once
// The drives that a DOSBox configuration's [autoexec] section mounts, read the way DOSBox reads
// them: `mount L PATH` and `imgmount L IMAGE...` lines, overlay mounts, `mount -u L`, the last
// drive switch, and the display that `[dosbox] machine=` emulates.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/frontend.h"
#include "model/shown_value.h"

namespace zd {

enum class PathKind { missing, directory, regularFile, other };

struct ConfigContext {
  std::string fileName;  // the configuration as messages name it
  std::string folder;    // relative paths start here; "" leaves them relative
  std::string home;      // what a leading "~" stands for; "" leaves "~" as written
  // What a host path names; the parser's only view of the file system.
  std::function<PathKind(const std::string& path)> probe;
  // The setting that maps each drive otherwise ("--drive C", "ZIDODUVA_DRIVE_C"); "" for none.
  // The lines of such a drive are skipped, whatever they name.
  std::array<std::string, 26> mappedBy{};
  // Paths as DOSBox reads them on Windows: "C:\DOSGAMES", "\\server\share" and a leading
  // "%USERPROFILE%" name host folders, "~\" is the home too, and "\" separates names.
  bool windowsPaths = false;
};

struct DosboxDrive {
  std::string path;       // a host directory, or the image file (the first of several)
  bool isImage = false;   // an imgmount line
  bool readOnly = false;  // -t cdrom, -t iso, -fs iso or -ro: every write fails with 70
  // An imgmount of type hdd (imgmount's default): DOSBox reads an image larger than a 2880 KiB
  // floppy through its partition table, taking the first partition in use.
  bool hardDisk = false;
  int line = 0;  // the line of the configuration that mounted it, from 1
  // A `mount L DIR -t overlay` on this directory drive: files are written there and read from
  // there first. "" for none.
  std::string overlay;
};

struct DosboxDrives {
  std::array<std::optional<DosboxDrive>, 26> drives;  // A to Z; nullopt: not mounted
  std::optional<char> currentDrive;    // the last switch ("C:") to a drive mounted by then
  std::optional<DisplayKind> display;  // [dosbox] machine=; nullopt: not set or not known
  // One line each, naming the file and the line: what was skipped, and why.
  std::vector<std::string> warnings;
};

// The drives that text, a whole configuration file, mounts when DOSBox starts. Lines outside
// [autoexec] and commands other than mount and imgmount are ignored, and so is everything after
// an `exit`. A second mount of a mounted drive leaves the first, as in DOSBox. Lines the program
// cannot take (numbered BIOS disks, `-fs none`, a Windows path, a drive mapped elsewhere, an
// overlay without a directory beneath it, an unknown machine=) are skipped with a warning. A
// mount line that names a missing path, a bad drive letter or no path throws WrongSetting
// naming the file and the line.
DosboxDrives parseDosboxConfig(std::string_view text, const ConfigContext& context);

// What path names on this host, following symbolic links; never opens it.
PathKind probeHostPath(const std::string& path);

// Reads the configuration file and parses it with relative paths taken from the file's folder
// and "~" as home. A file that cannot be read, or is not a regular file, throws WrongSetting.
DosboxDrives loadDosboxConfig(const std::string& file, const std::string& home,
                              const std::array<std::string, 26>& mappedBy = {});

}  // namespace zd
