#include "app/dosbox_config.h"

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "host/config_file.h"
#include "host/process.h"

namespace zd {
namespace {

// A DOSBox configuration is a few kilobytes; the cap keeps a mistaken --dosbox-conf (a disk
// image, a log) from being read whole into memory.
constexpr size_t largestConfig = 1 << 20;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// DOSBox's shell takes redirections out of a line before the program sees its arguments, and
// a pipe ends the program's part of the line; quoted text keeps both characters.
std::string withoutRedirections(std::string_view line) {
  std::string kept;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '>' && c != '<' && c != '|')) {
      kept += c;
      continue;
    }
    if (c == '|') break;
    if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') ++i;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '<' && line[i] != '|') ++i;
    --i;
  }
  return kept;
}

// The words of a program's arguments as DOSBox splits them: a quote opens a word only at its
// start and the next quote ends it (an unclosed one runs to the end of the line); elsewhere a
// quote is an ordinary character.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) word += text[i];
      ++i;
    } else {
      for (; i < text.size() && text[i] != ' ' && text[i] != '\t'; ++i) word += text[i];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A mount program's arguments: options (case-insensitive, some with a value) and the rest in
// order.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};

Arguments argumentsOf(const std::vector<std::string>& words,
                      const std::set<std::string_view>& withValue) {
  Arguments arguments;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') {
      arguments.positional.push_back(word);
      continue;
    }
    std::string option = lowerCase(word);
    if (withValue.count(option) != 0) {
      arguments.values[option] = i + 1 < words.size() ? words[++i] : "";
    } else {
      arguments.flags.insert(option);
    }
  }
  return arguments;
}

std::optional<char> driveLetter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) return std::nullopt;
  char letter = lower(word[0]);
  if (letter < 'a' || letter > 'z') return std::nullopt;
  return static_cast<char>(letter - 'a' + 'A');
}

// A path as a configuration written on Windows has it ("C:\DOSGAMES", "\\server\share"):
// nothing on this host is named so.
bool isWindowsPath(std::string_view path) {
  bool lettered = path.size() >= 3 && driveLetter(path.substr(0, 2)) && path[1] == ':' &&
                  (path[2] == '\\' || path[2] == '/');
  return lettered || path.substr(0, 2) == "\\\\";
}

// A BIOS disk of imgmount ("imgmount 2 hd.img"), which gets no drive letter.
bool isDiskNumber(std::string_view word) {
  return word.size() == 1 && word[0] >= '0' && word[0] <= '3';
}

// The display that the emulated machine has; nullopt for a machine this program does not know.
std::optional<DisplayKind> machineDisplay(std::string_view machine) {
  if (machine == "hercules") return DisplayKind::hercules;
  // An MDA has no graphics mode at all.
  if (machine == "mda") return DisplayKind::mono;
  for (std::string_view cga : {"cga", "cga_mono", "mcga", "tandy", "pcjr"})
    if (machine == cga) return DisplayKind::cga;
  if (machine == "ega") return DisplayKind::ega;
  if (machine == "vgaonly" || machine.substr(0, 5) == "svga_" || machine.substr(0, 5) == "vesa_")
    return DisplayKind::vga;
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(const ConfigContext& context) : context_(context) {}

  DosboxDrives parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    line_ = 0;
    while (!text.empty() && !exited_) {
      ++line_;
      size_t end = text.find('\n');
      std::string_view raw = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      // DOSBox's own reading of the file: blank, '#' and '%' lines are nothing, in any section.
      std::string_view content = trimmed(raw);
      if (content.empty() || content[0] == '#' || content[0] == '%') continue;
      if (content[0] == '[') {
        // A '[' line without ']' names no section and leaves the current one in force.
        size_t close = content.find(']');
        if (close != std::string_view::npos) section = lowerCase(content.substr(1, close - 1));
        continue;
      }
      if (section == "autoexec") command(content);
      if (section == "dosbox") setting(content);
    }
    return std::move(drives_);
  }

 private:
  [[noreturn]] void fail(std::string_view what) const {
    throw WrongSetting{"zidoduva: " + shownValue(context_.fileName) + ":" + std::to_string(line_) +
                       ": " + std::string(what)};
  }

  void warn(std::string_view what) {
    drives_.warnings.push_back("zidoduva: " + shownValue(context_.fileName) + ":" +
                               std::to_string(line_) + ": " + std::string(what));
  }

  void warnWindowsPath(std::string_view program, char letter, std::string_view path) {
    warn(std::string(program) + " " + letter + ": \"" + shownValue(path) +
         "\" is a Windows path, which names nothing on this host; the line is skipped");
  }

  // A line for a drive that --drive or the environment maps gives way to it, whatever the line
  // names: the drive still counts as mounted for a drive switch, as it is in DOSBox.
  bool skippedAsMapped(std::string_view program, char letter) {
    const std::string& mappedBy = context_.mappedBy[letter - 'A'];
    if (mappedBy.empty()) return false;
    warn(std::string(program) + " " + letter + ": skipped, as " + mappedBy + " maps the drive");
    mountedElsewhere_[letter - 'A'] = true;
    return true;
  }

  // `machine=` of [dosbox]: the last one counts, as DOSBox reads it.
  void setting(std::string_view content) {
    size_t equals = content.find('=');
    if (equals == std::string_view::npos) return;
    if (lowerCase(trimmed(content.substr(0, equals))) != "machine") return;
    std::string_view written = trimmed(content.substr(equals + 1));
    drives_.display.reset();
    if (written.empty()) return;
    drives_.display = machineDisplay(lowerCase(written));
    if (!drives_.display)
      warn("machine=" + shownValue(written) +
           " is not a machine this program knows; the display is the default one");
  }

  [[noreturn]] void failFor(std::string_view program, char letter, std::string_view what,
                            std::string_view path) const {
    fail(std::string(program) + " " + letter + ": " + std::string(what) + " \"" + shownValue(path) +
         "\"");
  }

  char letterOf(std::string_view program, const std::string& word) const {
    std::optional<char> letter = driveLetter(word);
    if (!letter)
      fail(std::string(program) + " \"" + shownValue(word) + "\": not a drive letter, A to Z");
    return *letter;
  }

  // DOSBox expands "~" and "~/..." only; a relative path is taken from the configuration's
  // folder so that a configuration means the same wherever the program starts.
  std::string hostPath(std::string path) const {
    auto separator = [&](char c) { return c == '/' || (context_.windowsPaths && c == '\\'); };
    if (!context_.home.empty() && !path.empty() && path[0] == '~' &&
        (path.size() == 1 || separator(path[1])))
      path = context_.home + path.substr(1);
    if (context_.windowsPaths && !context_.home.empty()) {
      constexpr std::string_view profile = "%USERPROFILE%";
      if (lowerCase(path.substr(0, profile.size())) == lowerCase(std::string(profile)) &&
          (path.size() == profile.size() || separator(path[profile.size()])))
        path = context_.home + path.substr(profile.size());
    }
    bool absolute =
        !path.empty() && (separator(path[0]) || (context_.windowsPaths && isWindowsPath(path)));
    if (!path.empty() && !absolute && !context_.folder.empty()) {
      std::string folder = context_.folder;
      if (!separator(folder.back())) folder += '/';
      path = folder + path;
    }
    return path;
  }

  // The folder drive that a DOS name ("C:\A.IMG") is on, or nullptr.
  const DosboxDrive* mountedFolderOf(const std::string& written) const {
    std::optional<char> letter =
        written.size() >= 2 ? driveLetter(written.substr(0, 2)) : std::nullopt;
    if (!letter || written[1] != ':') return nullptr;
    const std::optional<DosboxDrive>& drive = drives_.drives[*letter - 'A'];
    return drive && !drive->isImage ? &*drive : nullptr;
  }

  // imgmount also takes an image by its DOS name on a drive mounted before it ("C:\A.IMG");
  // the host name is then matched in its exact case.
  std::string imagePath(const std::string& written) const {
    // On Windows a host file of that name comes first, as DOSBox looks there first.
    if (context_.windowsPaths && isWindowsPath(written) &&
        context_.probe(hostPath(written)) != PathKind::missing)
      return hostPath(written);
    const DosboxDrive* drive = mountedFolderOf(written);
    if (!drive) return hostPath(written);
    std::string rest = written.substr(2);
    for (char& c : rest)
      if (c == '\\') c = '/';
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::string directory = drive->path;
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory + rest;
  }

  void command(std::string_view content) {
    while (!content.empty() && (content[0] == '@' || isBlank(content[0]))) content.remove_prefix(1);
    // A batch label, and so also the "::" comment.
    if (content.empty() || content[0] == ':') return;
    std::string line = withoutRedirections(content);
    std::string_view rest = line;
    size_t end = rest.find_first_of(" \t/=");
    std::string name = lowerCase(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);

    if (name.size() == 2 && name[1] == ':') {
      std::optional<char> letter = driveLetter(name);
      // A switch to a drive that does not exist fails in DOSBox and leaves the current one.
      if (letter && (drives_.drives[*letter - 'A'] || mountedElsewhere_[*letter - 'A']))
        drives_.currentDrive = letter;
      return;
    }
    // mount and imgmount are programs on DOSBox's drive Z:, so their file names run them too.
    if (name.rfind("z:\\", 0) == 0) name.erase(0, 3);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".com") == 0)
      name.erase(name.size() - 4);
    if (name == "exit") {
      exited_ = true;
    } else if (name == "mount") {
      mount(wordsOf(rest));
    } else if (name == "imgmount") {
      imgmount(wordsOf(rest));
    }
  }

  void unmount(std::string_view program, const Arguments& arguments) {
    if (arguments.positional.empty() || isDiskNumber(arguments.positional[0])) return;
    char letter = letterOf(program, arguments.positional[0]);
    drives_.drives[letter - 'A'].reset();
    mountedElsewhere_[letter - 'A'] = false;
    if (drives_.currentDrive == letter) drives_.currentDrive.reset();
  }

  void mount(const std::vector<std::string>& words) {
    Arguments arguments =
        argumentsOf(words, {"-t", "-label", "-freesize", "-size", "-usecd", "-z"});
    if (arguments.flags.count("-u") != 0) return unmount("mount", arguments);
    // Without a drive, mount only lists what is mounted.
    if (arguments.positional.empty()) return;
    char letter = letterOf("mount", arguments.positional[0]);
    if (skippedAsMapped("mount", letter)) return;
    if (arguments.positional.size() < 2 || arguments.positional[1].empty())
      fail(std::string("mount ") + letter + ": needs a path");
    const std::string& written = arguments.positional[1];
    if (isWindowsPath(written) && !context_.windowsPaths)
      return warnWindowsPath("mount", letter, written);
    std::string type = lowerCase(arguments.values["-t"]);
    std::optional<DosboxDrive>& base = drives_.drives[letter - 'A'];
    if (type == "overlay" && (!base || base->isImage || base->readOnly))
      return warn(std::string("mount ") + letter + ": -t overlay needs a writable folder " +
                  "mounted as " + letter + ": before it; the line is skipped");
    std::string path = hostPath(written);
    PathKind kind = context_.probe(path);
    if (kind == PathKind::missing) failFor("mount", letter, "no such directory", path);
    if (kind != PathKind::directory) failFor("mount", letter, "not a directory", path);
    if (type == "overlay") {
      if (base->overlay.empty()) base->overlay = path;
      return;
    }
    add(letter,
        DosboxDrive{
            path, false, type == "cdrom" || arguments.flags.count("-ro") != 0, false, line_, {}});
  }

  void imgmount(const std::vector<std::string>& words) {
    Arguments arguments =
        argumentsOf(words, {"-t", "-fs", "-size", "-ide", "-el", "-chs", "-o", "-label"});
    if (arguments.flags.count("-u") != 0) return unmount("imgmount", arguments);
    std::string fileSystem = lowerCase(arguments.values["-fs"]);
    if (arguments.positional.empty()) return;
    // A BIOS disk (drive 0 to 3, or "-fs none") gets no drive letter: only a booted system
    // would see it.
    if (isDiskNumber(arguments.positional[0]) || fileSystem == "none")
      return warn("imgmount " + shownValue(arguments.positional[0]) +
                  ": a disk without a drive letter (a BIOS disk number or -fs none), which " +
                  "this program cannot use; the line is skipped");
    char letter = letterOf("imgmount", arguments.positional[0]);
    if (skippedAsMapped("imgmount", letter)) return;
    if (arguments.positional.size() < 2)
      fail(std::string("imgmount ") + letter + ": needs an image file");
    for (size_t i = 1; i < arguments.positional.size(); ++i)
      if (isWindowsPath(arguments.positional[i]) && !context_.windowsPaths &&
          !mountedFolderOf(arguments.positional[i]))
        return warnWindowsPath("imgmount", letter, arguments.positional[i]);
    std::string first;
    // DOSBox opens every image of the line, so each one must be there.
    for (size_t i = 1; i < arguments.positional.size(); ++i) {
      if (arguments.positional[i].empty())
        fail(std::string("imgmount ") + letter + ": needs an image file");
      std::string path = imagePath(arguments.positional[i]);
      PathKind kind = context_.probe(path);
      if (kind == PathKind::missing) failFor("imgmount", letter, "no such image file", path);
      if (kind != PathKind::regularFile) failFor("imgmount", letter, "not an image file", path);
      if (i == 1) first = path;
    }
    auto type = arguments.values.find("-t");
    std::string kind = type == arguments.values.end() ? "hdd" : lowerCase(type->second);
    bool readOnly = kind == "iso" || kind == "cdrom" || fileSystem == "iso" ||
                    arguments.flags.count("-ro") != 0;
    add(letter, DosboxDrive{first, true, readOnly, kind == "hdd", line_, {}});
  }

  void add(char letter, DosboxDrive drive) {
    std::optional<DosboxDrive>& slot = drives_.drives[letter - 'A'];
    if (!slot) slot = std::move(drive);
  }

  const ConfigContext& context_;
  DosboxDrives drives_;
  std::array<bool, 26> mountedElsewhere_{};  // skipped lines of drives mapped elsewhere
  int line_ = 0;
  bool exited_ = false;
};

}  // namespace

DosboxDrives parseDosboxConfig(std::string_view text, const ConfigContext& context) {
  return Parser(context).parse(text);
}

PathKind probeHostPath(const std::string& path) {
  switch (host::kindOfPath(path)) {
    case host::PathKind::missing:
      return PathKind::missing;
    case host::PathKind::directory:
      return PathKind::directory;
    case host::PathKind::regularFile:
      return PathKind::regularFile;
    case host::PathKind::other:
      break;
  }
  return PathKind::other;
}

DosboxDrives loadDosboxConfig(const std::string& file, const std::string& home,
                              const std::array<std::string, 26>& mappedBy) {
  auto cannotRead = [&](std::string_view why) {
    return WrongSetting{"zidoduva: --dosbox-conf \"" + shownValue(file) + "\" cannot be read: " +
                        std::string(why) + "; it accepts a DOSBox configuration file"};
  };
  host::ReadText read = host::readSmallFile(file, largestConfig);
  switch (read.outcome) {
    case host::ReadText::Outcome::read:
      break;
    case host::ReadText::Outcome::failed:
      throw cannotRead(host::errorText(read.error));
    case host::ReadText::Outcome::directory:
      throw cannotRead("it is a directory");
    case host::ReadText::Outcome::notRegular:
      throw cannotRead("it is not a regular file");
    case host::ReadText::Outcome::tooLarge:
      throw cannotRead("it is larger than 1 MiB");
  }
  const std::string& text = read.bytes;

  ConfigContext context;
  context.fileName = file;
  context.folder = std::filesystem::path(file).parent_path().string();
  context.home = home;
#ifdef _WIN32
  context.windowsPaths = true;
#endif
  context.probe = probeHostPath;
  context.mappedBy = mappedBy;
  return parseDosboxConfig(text, context);
}

}  // namespace zd
