#include "testsupport/dosbox.h"

#include <stdexcept>

#include "testsupport/temp_dir.h"

namespace zd::test {
namespace fs = std::filesystem;

namespace {

// Everything DOSBox could otherwise try to open on a machine without sound or display is
// switched off, so a run prints no errors of its own and starts quickly.
constexpr const char* fixedSections =
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "[dosbox]\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "[cpu]\n"
    "core=auto\n"
    "cycles=max\n"
    "[mixer]\n"
    "nosound=true\n"
    "[midi]\n"
    "mpu401=none\n"
    "mididevice=none\n"
    "[sblaster]\n"
    "sbtype=none\n"
    "[gus]\n"
    "gus=false\n"
    "[speaker]\n"
    "pcspeaker=false\n"
    "tandy=off\n"
    "disney=false\n"
    "[joystick]\n"
    "joysticktype=none\n"
    "[serial]\n"
    "serial1=disabled\n"
    "serial2=disabled\n"
    "serial3=disabled\n"
    "serial4=disabled\n";

std::string quoted(const fs::path& path) {
  std::string text = path.string();
  if (text.find('"') != std::string::npos)
    throw std::invalid_argument("DOSBox cannot mount a path with a quote: " + text);
  return "\"" + text + "\"";
}

std::string mountLine(const DosboxMount& mount) {
  std::string letter(1, mount.letter);
  switch (mount.medium) {
    case DosboxMedium::directory:
      return "mount " + letter + " " + quoted(mount.path);
    case DosboxMedium::floppyImage:
      return "imgmount " + letter + " " + quoted(mount.path) + " -t floppy";
    case DosboxMedium::hardDiskImage: {
      // A raw image tells DOSBox no geometry: 512-byte sectors, 63 a track, 16 heads, and as
      // many cylinders as the image holds.
      auto cylinders = fs::file_size(mount.path) / (512 * 63 * 16);
      return "imgmount " + letter + " " + quoted(mount.path) + " -t hdd -fs fat -size 512,63,16," +
             std::to_string(cylinders);
    }
    case DosboxMedium::cdromImage:
      return "imgmount " + letter + " " + quoted(mount.path) + " -t iso";
  }
  return "";
}

}  // namespace

std::optional<fs::path> findDosbox() {
  return findProgram("dosbox");
}

std::string dosboxConfig(const DosboxSession& session) {
  std::string config = fixedSections;
  config += "[autoexec]\n";
  for (const DosboxMount& mount : session.mounts) config += mountLine(mount) + "\n";
  for (const std::string& command : session.commands) config += command + "\n";
  config += "exit\n";
  return config;
}

DosboxResult runDosbox(const DosboxSession& session) {
  std::optional<fs::path> dosbox = findDosbox();
  if (!dosbox) throw std::runtime_error("dosbox is not installed");
  TempDir folder("dosbox");
  DosboxResult result;
  result.config = dosboxConfig(session);
  fs::path configFile = folder.path() / "dosbox.conf";
  folder.write("dosbox.conf", result.config);
  fs::path home = session.home;
  if (home.empty()) {
    home = folder.folder("home");
  }

  ProcessRun run;
  run.program = *dosbox;
  // -conf alone keeps DOSBox from reading or writing a configuration of the user's.
  run.arguments = {"-conf", configFile.string()};
  run.environment = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local/share").string()},
      // SDL's dummy drivers need no display and no sound device; this machine has neither.
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
  };
  run.workingDirectory =
      session.workingDirectory.empty() ? folder.path() : session.workingDirectory;
  run.timeoutSeconds = session.timeoutSeconds;
  static_cast<ProcessResult&>(result) = runProcess(run);
  return result;
}

}  // namespace zd::test
