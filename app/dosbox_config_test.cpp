#include "app/dosbox_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "testsupport/dosbox.h"
#include "testsupport/fat_image.h"
#include "testsupport/temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// The host as the parser sees it: these paths exist, nothing else does.
const std::map<std::string, PathKind> host = {
    {"/dos", PathKind::directory},
    {"/other", PathKind::directory},
    {"/My Disks/a b", PathKind::directory},
    {"/home/u", PathKind::directory},
    {"/home/u/dos", PathKind::directory},
    {"/conf/dos", PathKind::directory},
    {"/conf/./dos", PathKind::directory},
    {"/cd", PathKind::directory},
    {"/disks/a.img", PathKind::regularFile},
    {"/disks/b.img", PathKind::regularFile},
    {"/disks/hd.img", PathKind::regularFile},
    {"/disks/game.iso", PathKind::regularFile},
    {"/My Disks/a.img", PathKind::regularFile},
    {"/dos/DISKS/A.IMG", PathKind::regularFile},
    {"/dev/fd0", PathKind::other},
};

// The braces fill the first four members of ConfigContext in declared order: fileName, folder,
// home, probe. mappedBy and windowsPaths keep their defaults, so no drive is mapped elsewhere and
// "C:\..." is a foreign path. A test that needs otherwise changes its own copy, and a new member
// placed among the first four would shift these values.
ConfigContext context() {
  // The lookup is by exact text, and a path outside the map is missing. hostPath joins names
  // without normalizing them, which is why the map holds "/conf/./dos" beside "/conf/dos".
  return {"dosbox.conf", "/conf", "/home/u", [](const std::string& path) {
            auto it = host.find(path);
            return it == host.end() ? PathKind::missing : it->second;
          }};
}

// The temporary context lives until the call returns, which is long enough: the parser refers to
// it only while parsing, and the result owns its strings.
DosboxDrives parse(std::string_view text) {
  return parseDosboxConfig(text, context());
}

// Returns the message of the WrongSetting that the text causes, or "" if it parses. Comparing the
// result with an expected message therefore also fails when nothing is thrown. An exception of
// another type passes through and fails the test.
std::string wrong(std::string_view text, const ConfigContext& with = context()) {
  try {
    parseDosboxConfig(text, with);
  } catch (const WrongSetting& error) {
    return error.message;
  }
  return "";
}

// An expected drive. The defaults describe a writable folder, so {'C', "/dos"} is enough for one,
// while {'D', "/cd", false, true} is a read-only folder. Line and overlay have no member here; the
// tests that care compare them separately.
struct Drive {
  char letter;
  std::string path;
  bool isImage = false;
  bool readOnly = false;
  bool hardDisk = false;
};

// The drives mounted are exactly these.
void expectDrives(const DosboxDrives& got, const std::vector<Drive>& expected,
                  const std::string& text) {
  // Going over every letter, not only the expected ones, catches a drive that should not be
  // mounted as well as one that is missing.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<DosboxDrive>& drive = got.drives[letter - 'A'];
    // Expected letters must be upper case: an entry for 'c' would match no letter of this loop and
    // so go unchecked. Of two entries for one letter only the first is compared.
    auto want = std::find_if(expected.begin(), expected.end(),
                             [&](const Drive& d) { return d.letter == letter; });
    if (want == expected.end()) {
      // The streamed part is evaluated only when the expectation fails, which is when drive holds
      // a value, so drive->path never reads an empty optional.
      EXPECT_FALSE(drive) << letter << ": is " << drive->path << "\n" << text;
      continue;
    }
    // A missing drive is reported without ending the test, so the remaining letters are still
    // compared. The continue is needed because the comparisons below dereference drive.
    if (!drive) {
      ADD_FAILURE() << letter << ": not mounted\n" << text;
      continue;
    }
    EXPECT_EQ(drive->path, want->path) << letter << "\n" << text;
    EXPECT_EQ(drive->isImage, want->isImage) << letter << "\n" << text;
    EXPECT_EQ(drive->readOnly, want->readOnly) << letter << "\n" << text;
    EXPECT_EQ(drive->hardDisk, want->hardDisk) << letter << "\n" << text;
  }
}

// Each row is a single command with the drives it must give. The rows vary letter case, '@',
// separators, quoting, redirections, option order and the kinds of path that hostPath expands.
TEST(DosboxConfig, EachMountForm) {
  struct Case {
    std::string line;
    std::vector<Drive> drives;
  };
  Drive dos{'C', "/dos"};
  // Two rows worth tracing. "mount c > log.txt /dos" loses "> log.txt" in withoutRedirections,
  // which leaves the words c and /dos, so the path after the file name still counts. "imgmount d
  // /disks/game.iso -fs iso" has no -t, so its type stays hdd: the drive is read-only because of
  // -fs and a hard disk because of the default.
  for (const Case& c : std::vector<Case>{
           {"mount c /dos", {dos}},
           {"MOUNT C: /dos", {dos}},
           {"Mount c /dos", {dos}},
           {"@mount c /dos", {dos}},
           {"  @ mount\tc\t/dos  ", {dos}},
           {"z:\\MOUNT.COM c /dos", {dos}},
           {"mount c /dos extra words", {dos}},
           {"mount c /dos > nul", {dos}},
           {"mount c /dos >>log.txt", {dos}},
           {"mount c /dos | more", {dos}},
           {"mount >nul c /dos", {dos}},
           {"mount c > log.txt /dos", {dos}},
           {"mount c \"/dos\" < in.txt", {dos}},
           {"mount c /dos -t dir -label DOS -freesize 1024 -size 512,127,16513,1700", {dos}},
           {"mount -t floppy -label x c /dos", {dos}},
           {"mount d \"/My Disks/a b\"", {{'D', "/My Disks/a b"}}},
           {"mount d \"/My Disks/a b", {{'D', "/My Disks/a b"}}},  // unclosed: to the end
           {"mount d \"/My Disks/a b\" > \"x y.txt\"", {{'D', "/My Disks/a b"}}},
           {"mount c ~/dos", {{'C', "/home/u/dos"}}},
           {"mount c \"~/dos\"", {{'C', "/home/u/dos"}}},
           {"mount c ~", {{'C', "/home/u"}}},
           {"mount c dos", {{'C', "/conf/dos"}}},
           {"mount c ./dos", {{'C', "/conf/./dos"}}},
           {"mount d /cd -t cdrom -usecd 0 -ioctl", {{'D', "/cd", false, true}}},
           {"mount d /cd -T CDROM", {{'D', "/cd", false, true}}},
           {"mount d /cd -ro", {{'D', "/cd", false, true}}},
           {"imgmount a /disks/a.img -t floppy", {{'A', "/disks/a.img", true}}},
           {"IMGMOUNT -t floppy A: /disks/a.img", {{'A', "/disks/a.img", true}}},
           {"imgmount a \"/My Disks/a.img\" -t floppy", {{'A', "/My Disks/a.img", true}}},
           {"imgmount a /disks/a.img /disks/b.img -t floppy", {{'A', "/disks/a.img", true}}},
           {"imgmount c /disks/hd.img", {{'C', "/disks/hd.img", true, false, true}}},
           {"imgmount c /disks/hd.img -size 512,63,16,142 -t hdd -fs fat -ide 1m",
            {{'C', "/disks/hd.img", true, false, true}}},
           {"imgmount d /disks/game.iso -t iso", {{'D', "/disks/game.iso", true, true}}},
           {"imgmount d /disks/game.iso -t cdrom", {{'D', "/disks/game.iso", true, true}}},
           {"imgmount d /disks/game.iso -fs iso", {{'D', "/disks/game.iso", true, true, true}}},
           {"imgmount a /disks/a.img -t floppy -ro", {{'A', "/disks/a.img", true, true}}},
           {"mount", {}},
           {"mount -cd", {}},
       }) {
    std::string text = "[autoexec]\n" + c.line + "\n";
    DosboxDrives drives = parse(text);
    expectDrives(drives, c.drives, text);
    // expectDrives reports a missing drive but lets the test go on, so value() is used here: it
    // throws on an empty optional where a plain dereference would be undefined.
    for (const Drive& d : c.drives)
      EXPECT_EQ(drives.drives[d.letter - 'A'].value().line, 2) << text;
  }
}

TEST(DosboxConfig, AnImageMayBeNamedOnADriveMountedBeforeIt) {
  std::string text = "[autoexec]\nmount c /dos\nimgmount a C:\\DISKS\\A.IMG -t floppy\n";
  // imagePath finds C: mounted as a folder, drops "C:", turns the backslashes into slashes and
  // strips the leading one, then joins "/dos", "/" and "DISKS/A.IMG". The letter case is kept, so
  // the map must hold the name in capitals.
  expectDrives(parse(text), {{'C', "/dos"}, {'A', "/dos/DISKS/A.IMG", true}}, text);
  // On a drive that is not mounted, the name can only be a Windows path.
  DosboxDrives unmounted = parse("[autoexec]\nimgmount a C:\\A.IMG -t floppy\n");
  expectDrives(unmounted, {}, "imgmount on an unmounted drive");
  // The line is skipped before any path is probed. That gives a warning and no exception, although
  // the image does not exist in the map.
  EXPECT_EQ(unmounted.warnings.size(), 1u);
}

// The same lines on a Windows host, where DOSBox takes drive-lettered and UNC paths as host
// paths, "~" and "%USERPROFILE%" as the user's profile, and a relative path from the
// configuration's folder.
TEST(DosboxConfig, WindowsPathsOnAWindowsHost) {
  const std::map<std::string, PathKind> windowsHost = {
      {"C:\\DOSGAMES", PathKind::directory},          {"D:\\My Games\\KV", PathKind::directory},
      {"C:\\Users\\u\\dos", PathKind::directory},     {"C:\\Users\\u/dos", PathKind::directory},
      {"C:\\conf/games", PathKind::directory},        {"\\\\server\\dos", PathKind::directory},
      {"C:\\DOSGAMES\\A.IMG", PathKind::regularFile}, {"E:/disks/b.img", PathKind::regularFile},
  };
  // The probe holds a reference to windowsHost, so the map has to outlive this context and every
  // parse that uses it.
  ConfigContext windows{"dosbox.conf", "C:\\conf", "C:\\Users\\u", [&](const std::string& path) {
                          auto it = windowsHost.find(path);
                          return it == windowsHost.end() ? PathKind::missing : it->second;
                        }};
  // The flag is set by hand, so these rules are tested on whatever host runs the test. Only
  // loadDosboxConfig sets it by platform.
  windows.windowsPaths = true;
  struct Case {
    std::string line;
    Drive drive;
  } cases[] = {
      {"mount c C:\\DOSGAMES", {'C', "C:\\DOSGAMES"}},
      {"mount c \"D:\\My Games\\KV\"", {'C', "D:\\My Games\\KV"}},
      {"mount c %USERPROFILE%\\dos", {'C', "C:\\Users\\u\\dos"}},
      {"mount c %userprofile%\\dos", {'C', "C:\\Users\\u\\dos"}},
      {"mount c ~\\dos", {'C', "C:\\Users\\u\\dos"}},
      {"mount c ~/dos", {'C', "C:\\Users\\u/dos"}},
      {"mount c games", {'C', "C:\\conf/games"}},
      {"mount c \\\\server\\dos", {'C', "\\\\server\\dos"}},
      {"imgmount a C:\\DOSGAMES\\A.IMG -t floppy", {'A', "C:\\DOSGAMES\\A.IMG", true}},
      {"imgmount a E:/disks/b.img -t floppy", {'A', "E:/disks/b.img", true}},
  };
  for (const Case& c : cases) {
    std::string text = "[autoexec]\n" + c.line + "\n";
    DosboxDrives got = parseDosboxConfig(text, windows);
    expectDrives(got, {c.drive}, text);
    // A path wrongly taken as foreign would be skipped with a warning. Comparing the vector
    // itself, not its size, shows that warning's text on failure.
    EXPECT_EQ(got.warnings, std::vector<std::string>{}) << text;
  }
  // A missing folder is named as the host has it.
  EXPECT_NE(wrong("[autoexec]\nmount c C:\\NONE\n", windows).find("C:\\NONE"), std::string::npos);
}

// The rows fail to mount for different reasons: no section or another one in force, a line dropped
// as a comment, a label, or a command name that is not exactly mount or imgmount. "[ autoexec ]"
// is another section because the name inside the brackets is not trimmed. The row with /nowhere
// after @EXIT also shows that parsing stops there, since probing that path would throw.
TEST(DosboxConfig, LinesThatMountNothing) {
  for (const char* text : {
           "mount c /dos\n",  // before any section
           "[sdl]\nmount c /dos\n",
           "[autoexec]\nrem mount c /dos\n",
           "[autoexec]\nREM mount c /dos\n",
           "[autoexec]\n@rem mount c /dos\n",
           "[autoexec]\n# mount c /dos\n",
           "[autoexec]\n  # mount c /dos\n",
           "[autoexec]\n% mount c /dos\n",
           "[autoexec]\n:: mount c /dos\n",
           "[autoexec]\n:label\n",
           "[autoexec]\necho mount c /dos\n",
           "[autoexec]\nmountx c /dos\n",
           "[autoexec]\nimgmounts a /disks/a.img\n",
           "[autoexec]\nexit\nmount c /dos\n",
           "[autoexec]\n@EXIT\nmount c /nowhere\n",
           "[ autoexec ]\nmount c /dos\n",
           "[autoexecs]\nmount c /dos\n",
           "[autoexec]\n[sdl]\nmount c /dos\n",
           "[autoexec]\nimgmount -u 2\n",
       }) {
    DosboxDrives drives = parse(text);
    expectDrives(drives, {}, text);
    // None of these texts has a switch to a mounted drive, so no current drive may come out
    // either.
    EXPECT_FALSE(drives.currentDrive) << text;
  }
}

TEST(DosboxConfig, SectionsAndLineNumbers) {
  // Lines are cut at '\n' only, and the '\r' before it is trimmed as a blank. Each line adds one
  // to the count, whichever section it is in and even if it is empty, so messages agree with what
  // an editor shows.
  std::string text =
      "\xEF\xBB\xBF[sdl]\r\n"               // 1, with a byte-order mark
      "fullscreen=false\r\n"                // 2
      "[AutoExec]\r\n"                      // 3
      "mount c /dos\r\n"                    // 4
      "[dosbox]\r\n"                        // 5
      "mount d /other\r\n"                  // 6: not the autoexec section
      "[autoexec\r\n"                       // 7: no closing bracket, so still [dosbox]
      "mount e /other\r\n"                  // 8
      "[AUTOEXEC] trailing\r\n"             // 9: a second [autoexec] goes on with the first
      "\r\n"                                // 10
      "  mount f /other  \r\n"              // 11
      "imgmount a /disks/a.img -t floppy";  // 12, no line end
  DosboxDrives drives = parse(text);
  expectDrives(drives, {{'C', "/dos"}, {'F', "/other"}, {'A', "/disks/a.img", true}}, text);
  // The three numbers cover different risks: 4 comes after a byte-order mark and another section,
  // 11 after an empty line and a second [autoexec], and 12 is a last line without a line end.
  EXPECT_EQ(drives.drives['C' - 'A'].value().line, 4);
  EXPECT_EQ(drives.drives['F' - 'A'].value().line, 11);
  EXPECT_EQ(drives.drives['A' - 'A'].value().line, 12);
}

TEST(DosboxConfig, UnmountingAndMountingAgain) {
  struct Case {
    std::string lines;
    std::vector<Drive> drives;
  };
  // The -u flag is found anywhere among the arguments, so "mount c: -u" works like "mount -u c".
  // Unmounting a drive that is not mounted, or naming none, changes nothing and must not stop the
  // lines after it.
  for (const Case& c : std::vector<Case>{
           // A mounted drive stays as it is, as DOSBox refuses the second mount.
           {"mount c /dos\nmount c /other\n", {{'C', "/dos"}}},
           {"mount c /dos\nimgmount c /disks/hd.img\n", {{'C', "/dos"}}},
           {"mount c /dos\nmount -u c\n", {}},
           {"mount c /dos\nmount c: -u\n", {}},
           {"mount c /dos\nmount -u c\nmount c /other\n", {{'C', "/other"}}},
           {"imgmount a /disks/a.img -t floppy\nimgmount -u a\nmount a /dos\n", {{'A', "/dos"}}},
           {"imgmount a /disks/a.img -t floppy\nMOUNT -U A:\n", {}},
           {"mount -u d\nmount d /other\n", {{'D', "/other"}}},
           {"mount -u\nmount c /dos\n", {{'C', "/dos"}}},
       }) {
    std::string text = "[autoexec]\n" + c.lines;
    expectDrives(parse(text), c.drives, text);
  }
  // Header 1, first mount 2, unmount 3, second mount 4. The emptied slot takes the whole new
  // drive, so its line must be 4 and not the 2 of the drive that was removed.
  DosboxDrives remounted = parse("[autoexec]\nmount c /dos\nmount -u c\nmount c /other\n");
  EXPECT_EQ(remounted.drives['C' - 'A'].value().line, 4);
}

TEST(DosboxConfig, TheCurrentDriveIsTheLastSwitchToAMountedDrive) {
  struct Case {
    std::string lines;
    std::optional<char> current;
  };
  // A command name ends at a space, tab, '/' or '=', but not at a backslash. "c:\" is therefore a
  // name of three characters and no drive switch. Unmounting the current drive clears it again.
  for (const Case& c : std::vector<Case>{
           {"mount c /dos\n", std::nullopt},
           {"mount c /dos\nc:\n", 'C'},
           {"mount c /dos\n@C:  \n", 'C'},
           {"mount c /dos\nmount d /other\nd:\ncd games\nc:\n", 'C'},
           {"mount c /dos\nmount d /other\nC:\nD:\n", 'D'},
           {"c:\nmount c /dos\n", std::nullopt},  // the switch came before the drive
           {"mount c /dos\nc:\ne:\n", 'C'},       // a switch that fails changes nothing
           {"mount c /dos\nc:\nmount -u c\n", std::nullopt},
           {"mount c /dos\nc:\nexit\nmount d /other\nd:\n", 'C'},
           {"mount c /dos\nc:\\\n", std::nullopt},  // not a drive switch
           {"mount c /dos\nrem c:\n", std::nullopt},
           // D: is mapped elsewhere: its line is skipped, but DOSBox would have the drive.
           {"mount d /nowhere\nd:\n", 'D'},
           {"mount d /nowhere\nmount -u d\nd:\n", std::nullopt},
       }) {
    std::string text = "[autoexec]\n" + c.lines;
    // Each row has D: mapped elsewhere, so even "mount d /other" is skipped. A later "d:" still
    // counts, because the parser remembers that DOSBox would have the drive, and "mount -u d"
    // makes it forget that. "/nowhere" causes no error as a skipped line is not probed.
    ConfigContext mappedD = context();
    mappedD.mappedBy['D' - 'A'] = "--drive D";
    EXPECT_EQ(parseDosboxConfig(text, mappedD).currentDrive, c.current) << text;
  }
}

// What the program cannot take is passed over, each line with one warning naming it, and the
// rest of the configuration still counts.
TEST(DosboxConfig, LinesTheProgramCannotTakeAreSkippedWithAWarning) {
  struct Case {
    std::string lines;
    std::string mappedElsewhere;  // drive letters that ZIDODUVA_DRIVE_L maps
    std::vector<Drive> drives;
    std::vector<std::string> warnings;  // after "zidoduva: dosbox.conf:"
  };
  // These constants are the tails of the warnings. A row writes the line number and the command
  // before them, and the loop below adds the program and file name.
  const std::string noLetter =
      ": a disk without a drive letter (a BIOS disk number or -fs none), which this program "
      "cannot use; the line is skipped";
  const std::string windows =
      " is a Windows path, which names nothing on this host; the line is "
      "skipped";
  const std::string noBase =
      ": -t overlay needs a writable folder mounted as C: before it; the "
      "line is skipped";
  Drive dos{'C', "/dos"};
  // Several rows fix the order of the checks. A mapped drive is skipped before its path is looked
  // at, so "mount c C:\DOSGAMES" with C mapped gives just the mapping warning. A Windows path is
  // refused before the overlay's base is checked. With several images, one foreign path such as
  // "D:\b.img" skips the whole line, including the image that exists.
  for (const Case& c : std::vector<Case>{
           {"imgmount 2 /disks/hd.img\nmount c /dos\n", "", {dos}, {"2: imgmount 2" + noLetter}},
           // Never opened, so a missing image is no wrong setting.
           {"imgmount 0 /none.img -t floppy\n", "", {}, {"2: imgmount 0" + noLetter}},
           {"IMGMOUNT 3 /disks/hd.img -t hdd -fs none\n", "", {}, {"2: imgmount 3" + noLetter}},
           {"imgmount c /disks/hd.img -fs NONE\n", "", {}, {"2: imgmount c" + noLetter}},
           {"mount c /nowhere\nimgmount a /none.img -t floppy\nmount d /other\n",
            "AC",
            {{'D', "/other"}},
            {"2: mount C: skipped, as ZIDODUVA_DRIVE_C maps the drive",
             "3: imgmount A: skipped, as ZIDODUVA_DRIVE_A maps the drive"}},
           {"mount c C:\\DOSGAMES\n",
            "C",
            {},
            {"2: mount C: skipped, as ZIDODUVA_DRIVE_C maps the drive"}},
           {"mount c C:\\DOSGAMES\nmount d /other\n",
            "",
            {{'D', "/other"}},
            {"2: mount C: \"C:\\DOSGAMES\"" + windows}},
           {"mount c \"d:/My Games\"\n", "", {}, {"2: mount C: \"d:/My Games\"" + windows}},
           {"mount c \\\\server\\dos\n", "", {}, {"2: mount C: \"\\\\server\\dos\"" + windows}},
           {"imgmount a /disks/a.img D:\\b.img -t floppy\n",
            "",
            {},
            {"2: imgmount A: \"D:\\b.img\"" + windows}},
           {"mount c /dos\nmount c C:\\OVERLAY -t overlay\n",
            "",
            {dos},
            {"3: mount C: \"C:\\OVERLAY\"" + windows}},
           {"mount c /other -t overlay\n", "", {}, {"2: mount C" + noBase}},
           {"imgmount c /disks/hd.img\nmount c /other -t overlay\n",
            "",
            {{'C', "/disks/hd.img", true, false, true}},
            {"3: mount C" + noBase}},
           {"mount c /cd -t cdrom\nmount c /other -t overlay\n",
            "",
            {{'C', "/cd", false, true}},
            {"3: mount C" + noBase}},
           {"mount c /dos\nmount -u c\nmount c /other -t overlay\n",
            "",
            {},
            {"4: mount C" + noBase}},
       }) {
    std::string text = "[autoexec]\n" + c.lines;
    ConfigContext with = context();
    // "AC" fills entries 0 and 2 of mappedBy. The letters must be capitals, because letter - 'A'
    // is used as the index without a check.
    for (char letter : c.mappedElsewhere)
      with.mappedBy[letter - 'A'] = std::string("ZIDODUVA_DRIVE_") + letter;
    DosboxDrives drives = parseDosboxConfig(text, with);
    expectDrives(drives, c.drives, text);
    std::vector<std::string> expected;
    expected.reserve(c.warnings.size());
    for (const std::string& warning : c.warnings)
      expected.push_back("zidoduva: dosbox.conf:" + warning);
    // Comparing whole vectors also fails on an extra warning or a changed order, which looking for
    // single texts would miss.
    EXPECT_EQ(drives.warnings, expected) << text;
  }
}

TEST(DosboxConfig, AnOverlayIsLaidOverTheFolderMountedBeforeIt) {
  struct Case {
    std::string lines;
    std::string overlay;
  };
  // "MOUNT C: dos -T Overlay" shows that the option and its value are read in any letter case and
  // that the overlay's path is expanded like a drive's: "dos" becomes "/conf/dos".
  for (const Case& c : std::vector<Case>{
           {"mount c /dos\nmount c /other -t overlay\n", "/other"},
           {"mount c /dos\nMOUNT C: dos -T Overlay\n", "/conf/dos"},
           {"mount c /dos\nmount c ~/dos -t overlay -label x\n", "/home/u/dos"},
           // As for a drive, the first one stays.
           {"mount c /dos\nmount c /other -t overlay\nmount c /cd -t overlay\n", "/other"},
           {"mount c /dos\n", ""},
       }) {
    std::string text = "[autoexec]\n" + c.lines;
    DosboxDrives drives = parse(text);
    // An overlay is stored beside the folder and does not replace it: path stays "/dos" and line
    // stays 2, that of the first mount.
    expectDrives(drives, {{'C', "/dos"}}, text);
    EXPECT_EQ(drives.drives['C' - 'A'].value().overlay, c.overlay) << text;
    EXPECT_EQ(drives.drives['C' - 'A'].value().line, 2) << text;
    // A second overlay on the same drive is dropped silently, unlike an overlay with no folder
    // beneath it, which gets a warning.
    EXPECT_TRUE(drives.warnings.empty()) << text;
  }
}

TEST(DosboxConfig, TheMachineGivesTheDisplay) {
  struct Case {
    std::string lines;
    std::optional<DisplayKind> display;
  };
  // Each machine= line first clears the display, so the last one decides even if it is empty:
  // "machine=ega" followed by "machine=" leaves nullopt. These rows carry their own section
  // headers, since the key counts only in [dosbox].
  for (const Case& c : std::vector<Case>{
           {"[dosbox]\nmachine=hercules\n", DisplayKind::hercules},
           {"[dosbox]\nmachine=mda\n", DisplayKind::mono},
           {"[dosbox]\nmachine=cga\n", DisplayKind::cga},
           {"[dosbox]\nmachine=cga_mono\n", DisplayKind::cga},
           {"[dosbox]\nmachine=mcga\n", DisplayKind::cga},
           {"[dosbox]\nmachine=tandy\n", DisplayKind::cga},
           {"[dosbox]\nmachine=pcjr\n", DisplayKind::cga},
           {"[dosbox]\nmachine=ega\n", DisplayKind::ega},
           {"[dosbox]\nmachine=vgaonly\n", DisplayKind::vga},
           {"[dosbox]\nmachine=svga_s3\n", DisplayKind::vga},
           {"[dosbox]\nmachine=svga_et4000\n", DisplayKind::vga},
           {"[dosbox]\nmachine=vesa_nolfb\n", DisplayKind::vga},
           {"[DOSBox]\r\n  Machine = HERCULES  \r\n", DisplayKind::hercules},
           {"[dosbox]\nmachine=ega\nmachine=hercules\n", DisplayKind::hercules},
           {"[dosbox]\nmachine=ega\nmachine=\n", std::nullopt},
           {"[dosbox]\nmachine=\n", std::nullopt},
           {"[dosbox]\nmachines=ega\n", std::nullopt},
           {"[dosbox]\n# machine=ega\n", std::nullopt},
           {"[sdl]\nmachine=ega\n", std::nullopt},
           {"[autoexec]\nmachine=ega\n", std::nullopt},
           {"machine=ega\n", std::nullopt},
       }) {
    DosboxDrives drives = parse(c.lines);
    EXPECT_EQ(drives.display, c.display) << c.lines;
    // An empty value is treated as not set, so it must not cause the warning that an unknown name
    // does.
    EXPECT_TRUE(drives.warnings.empty()) << c.lines;
  }
  // An unknown machine leaves the default, and says so.
  for (const char* unknown : {"pc98", "svga", "vga", "hercules_plus"}) {
    // The known machine=ega before it proves that an unknown name clears an earlier display.
    // "svga" is unknown because the prefix needs its underscore, and "hercules_plus" because that
    // name is compared whole.
    std::string text = std::string("[dosbox]\nmachine=ega\nmachine=") + unknown + "\n";
    DosboxDrives drives = parse(text);
    EXPECT_EQ(drives.display, std::nullopt) << text;
    EXPECT_EQ(drives.warnings,
              std::vector<std::string>{std::string("zidoduva: dosbox.conf:3: machine=") + unknown +
                                       " is not a machine this program knows; the display is the "
                                       "default one"});
  }
}

TEST(DosboxConfig, WrongMountLinesNameTheFileAndTheLine) {
  struct Case {
    std::string lines;
    std::string message;
  };
  // Some rows depend on how words are sorted into options and the rest. In "mount c -t cdrom" the
  // word cdrom belongs to -t, so no path is left. "mount 1" is refused although "imgmount 2" is
  // only skipped, as disk numbers exist for imgmount alone, and they end at 3, so "imgmount 4" is
  // refused too.
  for (const Case& c : std::vector<Case>{
           {"mount c /nowhere\n", "dosbox.conf:2: mount C: no such directory \"/nowhere\""},
           {"rem\nMOUNT c ~/nowhere\n",
            "dosbox.conf:3: mount C: no such directory \"/home/u/nowhere\""},
           {"mount c nowhere\n", "dosbox.conf:2: mount C: no such directory \"/conf/nowhere\""},
           {"mount c /disks/a.img\n", "dosbox.conf:2: mount C: not a directory \"/disks/a.img\""},
           {"mount c /dev/fd0\n", "dosbox.conf:2: mount C: not a directory \"/dev/fd0\""},
           {"imgmount a /none.img -t floppy\n",
            "dosbox.conf:2: imgmount A: no such image file \"/none.img\""},
           {"imgmount a /disks/a.img /none.img -t floppy\n",
            "dosbox.conf:2: imgmount A: no such image file \"/none.img\""},
           {"imgmount a /dos -t floppy\n", "dosbox.conf:2: imgmount A: not an image file \"/dos\""},
           {"mount 1 /dos\n", "dosbox.conf:2: mount \"1\": not a drive letter, A to Z"},
           {"mount cd /dos\n", "dosbox.conf:2: mount \"cd\": not a drive letter, A to Z"},
           {"imgmount 4 /disks/hd.img\n",
            "dosbox.conf:2: imgmount \"4\": not a drive letter, A to Z"},
           {"mount c /dos\nmount c /nowhere -t overlay\n",
            "dosbox.conf:3: mount C: no such directory \"/nowhere\""},
           {"mount c /dos\nmount c /disks/a.img -t overlay\n",
            "dosbox.conf:3: mount C: not a directory \"/disks/a.img\""},
           {"mount -u 7\n", "dosbox.conf:2: mount \"7\": not a drive letter, A to Z"},
           {"mount c\n", "dosbox.conf:2: mount C: needs a path"},
           {"mount c -t cdrom\n", "dosbox.conf:2: mount C: needs a path"},
           {"mount c \"\"\n", "dosbox.conf:2: mount C: needs a path"},
           {"imgmount a \"\" -t floppy\n", "dosbox.conf:2: imgmount A: needs an image file"},
           {"imgmount a -t floppy\n", "dosbox.conf:2: imgmount A: needs an image file"},
           // Checked even where DOSBox would then keep the drive mounted before.
           {"mount c /dos\nmount c /nowhere\n",
            "dosbox.conf:3: mount C: no such directory \"/nowhere\""},
           {"mount c /dos\r\n[sdl]\r\nx=1\r\n[autoexec]\r\n\r\nmount d /nowhere\r\n",
            "dosbox.conf:7: mount D: no such directory \"/nowhere\""},
       }) {
    std::string text = "[autoexec]\n" + c.lines;
    // The first wrong line ends the parse, so there is one message to compare. It holds the
    // expanded host path, for example "/home/u/nowhere" for "~/nowhere".
    EXPECT_EQ(wrong(text), "zidoduva: " + c.message) << text;
  }
}

TEST(DosboxConfig, WrongSettingMessagesShowAtMostAboutTwoHundredCharactersOfAValue) {
  // 5001 characters, far beyond the limit. The leading slash keeps the path absolute, so hostPath
  // adds no folder and the shown text starts exactly as written.
  std::string longPath = "/" + std::string(5000, 'd');
  std::string message = wrong("[autoexec]\nmount c " + longPath + "\n");
  EXPECT_EQ(message, "zidoduva: dosbox.conf:2: mount C: no such directory \"" +
                         longPath.substr(0, shownValueLimit) + "...\"");

  // A cut never splits a character, and control characters do not reach the terminal.
  std::string accents = "/";
  // The single-byte '/' puts the two-byte characters at odd offsets, so a cut at an even byte
  // offset would fall inside one. The check below wants a complete character right before the
  // dots.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";  // é
  message = wrong("[autoexec]\nmount c " + accents + "\x1b[2J\n");
  EXPECT_NE(message.find("\xC3\xA9...\""), std::string::npos) << message;
  // The carriage return stays in the path because blanks are trimmed only at the ends of a line
  // and words are split only at spaces and tabs. It and the escape character must each come out as
  // '?'.
  message = wrong("[autoexec]\nmount c /a\x1b[2J\rb\n");
  EXPECT_NE(message.find("\"/a?[2J?b\""), std::string::npos) << message;
  // A word that is no drive letter is quoted in a different message from a bad path, so its
  // shortening is checked separately.
  message = wrong("[autoexec]\nmount " + std::string(3000, 'x') + " /dos\n");
  EXPECT_LT(message.size(), 300u) << message;

  ConfigContext longName = context();
  longName.fileName = std::string(3000, 'f') + ".conf";
  message = wrong("[autoexec]\nmount c " + longPath + "\n", longName);
  // Both the file name and the path are cut here. The bound allows shownValueLimit for each, and
  // 100 more for the fixed words and the dots.
  EXPECT_LT(message.size(), 2 * shownValueLimit + 100) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

// Runs loadDosboxConfig on real files. GoogleTest builds a new fixture object for each test, so
// every test works in a temporary folder of its own, with "home" inside it standing for the user's
// home.
class DosboxConfigFile : public ::testing::Test {
 protected:
  // mappedBy is left at its default, so no drive line is skipped as mapped elsewhere.
  DosboxDrives load(const fs::path& file) { return loadDosboxConfig(file.string(), home()); }
  // Like wrong, but for a file: the message of the WrongSetting, or "" when the file loads.
  std::string wrongLoad(const fs::path& file) {
    try {
      load(file);
    } catch (const WrongSetting& error) {
      return error.message;
    }
    return "";
  }
  std::string home() const { return (folder.path() / "home").string(); }

  test::TempDir folder{"dosbox-conf"};
};

TEST_F(DosboxConfigFile, RelativePathsStartAtTheConfigurationsFolder) {
  // The folders and the image have to exist before load, because the parser probes each path while
  // it reads the line.
  folder.folder("games/dos");
  folder.folder("home/dos");
  folder.write("games/disks/a.img", "image");
  fs::path conf = folder.write("games/dosbox.conf",
                               "[autoexec]\nmount c dos\nmount h ~/dos\n"
                               "imgmount a disks/a.img -t floppy\n");
  // The configuration lies in games, so "dos" must become games/dos. The test does not change its
  // working directory, so a path taken from there would not be found and load would throw.
  DosboxDrives drives = load(conf);
  EXPECT_EQ(drives.drives['C' - 'A'].value().path, (folder.path() / "games/dos").string());
  EXPECT_EQ(drives.drives['H' - 'A'].value().path, home() + "/dos");
  EXPECT_EQ(drives.drives['A' - 'A'].value().path, (folder.path() / "games/disks/a.img").string());
}

TEST_F(DosboxConfigFile, AConfigurationThatCannotBeReadIsAWrongSetting) {
  fs::path fifo = folder.path() / "fifo.conf";
  // Fatal on failure: without the pipe, the check on it below would only see a missing file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path missing = folder.path() / "missing.conf";
  EXPECT_EQ(wrongLoad(missing), "zidoduva: --dosbox-conf \"" + missing.string() +
                                    "\" cannot be read: No such file or directory; it accepts "
                                    "a DOSBox configuration file");
  EXPECT_NE(wrongLoad(folder.path()).find("cannot be read: it is a directory"), std::string::npos);
  // Refused without waiting for a writer.
  EXPECT_NE(wrongLoad(fifo).find("cannot be read: it is not a regular file"), std::string::npos);
  // One byte more than the 1,048,576 that are accepted. The text is a single '#' comment line,
  // which would parse without complaint, so the error can come only from the size.
  fs::path large = folder.write("large.conf", std::string((1 << 20) + 1, '#'));
  EXPECT_NE(wrongLoad(large).find("larger than 1 MiB"), std::string::npos);
  fs::path bad = folder.write("bad.conf", "[autoexec]\nmount c /nowhere/at/all\n");
  EXPECT_EQ(wrongLoad(bad),
            "zidoduva: " + bad.string() + ":2: mount C: no such directory \"/nowhere/at/all\"");
}

// DOSBox itself reads the same [autoexec] lines, and each drive it mounts shows which folder or
// image it is by a marker file in it; the parser must find the same drives with the same paths.
TEST_F(DosboxConfigFile, DosboxMountsTheDrivesTheParserFinds) {
  if (!test::findDosbox()) GTEST_SKIP() << "dosbox is not installed";
  fs::path conf = folder.folder("conf");
  // The marker holds the last part of the folder's name, "spaced" for "conf/My Disks/spaced".
  // Those names must stay distinct, as the marker is all that tells which folder DOSBox mounted.
  auto markedFolder = [&](const fs::path& relative) {
    folder.write(relative / "MARK.TXT", relative.filename().string());
  };
  markedFolder("home/dos");
  markedFolder("conf/My Disks/spaced");
  markedFolder("conf/rel");
  markedFolder("conf/other");
  markedFolder("conf/ro");
  fs::path marker = folder.write("image-mark", "floppy");
  test::makeFloppyImage(conf / "fl.img", {{"MARK.TXT", marker}});
  fs::path marker2 = folder.write("image-mark2", "inner");
  test::makeFloppyImage(conf / "home-dos-disk.img", {{"MARK.TXT", marker2}});
  // The file name must have the capitals of the "c:\DISK.IMG" line below: the parser joins it to
  // the folder of C: without changing its case.
  fs::rename(conf / "home-dos-disk.img", folder.path() / "home/dos/DISK.IMG");

  // Order matters here. C: must be mounted before the image on it is named, the second mount of F:
  // must be refused so that "ro" stays, and H: is mounted and then removed. O: is left free for
  // the output folder.
  std::vector<std::string> lines = {
      "@MOUNT c ~/dos",
      "Mount E \"My Disks/spaced\" -label foo",
      "mount f ro -t cdrom",
      "mount f other",
      "imgmount a fl.img -t floppy",
      "IMGMOUNT b c:\\DISK.IMG -t floppy",
      "mount h other",
      "mount -u h",
      "rem mount i other",
      "# mount j other",
      ":: mount k other",
      "echo mount l other",
      "mount >nul m rel",
      "mount n other -freesize 100",
      "e:",
  };
  // The parser and DOSBox get the same strings, so a line added to the list is tested on both
  // sides.
  std::string text = "[autoexec]\n";
  for (const std::string& line : lines) text += line + "\n";
  DosboxDrives drives =
      parseDosboxConfig(text, {"dosbox.conf", conf.string(), home(), probeHostPath});

  fs::path out = folder.folder("out");
  test::DosboxSession session;
  session.mounts = {{'O', out, test::DosboxMedium::directory}};
  // The lines come first, and the commands added below then look at the drives they left mounted.
  session.commands = lines;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'O') continue;
    std::string l(1, letter);
    // For C: this builds "TYPE C:\MARK.TXT > O:\C.TXT", so each letter gets its own output file on
    // the host.
    std::string type = "TYPE " + l + ":\\MARK.TXT > O:\\";
    session.commands.push_back(type += l + ".TXT");
    // A write is tried on each letter that the parser does not hold as an image, which shows below
    // whether DOSBox treats a folder as read-only. Image drives are compared by their marker
    // alone.
    if (!drives.drives[letter - 'A'] || !drives.drives[letter - 'A']->isImage)
      session.commands.push_back("ECHO x > " + l + ":\\WRITTEN.TXT");
  }
  // No command added above switches drives, so this still reports the one that "e:" selected.
  session.commands.push_back("CD > O:\\CURRENT.TXT");
  // It must be the folder given to the parser, or "rel" and "fl.img" would mean different places
  // to the two.
  session.workingDirectory = conf;  // where DOSBox takes relative paths from
  session.home = folder.path() / "home";
  test::DosboxResult result = test::runDosbox(session);
  // Fatal, because a session that was cut short leaves output files missing or incomplete and the
  // comparisons below would mislead.
  ASSERT_FALSE(result.timedOut) << result.out << result.err;

  // Folders are known by their last name, as markedFolder wrote it. An image other than fl.img
  // counts as "inner", which holds only while the lines mount these two images.
  auto markerOf = [&](const std::optional<DosboxDrive>& drive) -> std::string {
    if (!drive) return "";
    if (!drive->isImage) return fs::path(drive->path).filename().string();
    return drive->path == (conf / "fl.img").string() ? "floppy" : "inner";
  };
  std::string mounted;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'O') continue;
    const std::optional<DosboxDrive>& drive = drives.drives[letter - 'A'];
    std::string shown = test::readWhole(out / (std::string(1, letter) + ".TXT"));
    if (drive) {
      mounted += letter;
      EXPECT_EQ(shown, markerOf(drive)) << letter << " is " << drive->path;
      if (!drive->isImage) {
        // F: is mounted with -t cdrom, so its folder must not have gained the file, while the
        // writable folders must have it.
        EXPECT_EQ(fs::exists(fs::path(drive->path) / "WRITTEN.TXT"), !drive->readOnly)
            << letter << " is " << drive->path;
      }
    } else {
      // DOSBox's complaint about the missing drive, never a marker.
      for (const char* mark : {"dos", "spaced", "rel", "other", "ro", "floppy", "inner"})
        EXPECT_NE(shown, mark) << letter << " is not mounted for the parser";
    }
  }
  // The loop alone would accept a line that both sides fail to mount. The full list of letters
  // rules that out, and shows that H:, I:, J:, K: and L: are absent.
  EXPECT_EQ(mounted, "ABCEFMN");
  EXPECT_EQ(drives.currentDrive, 'E');
  EXPECT_EQ(test::readWhole(out / "CURRENT.TXT"), "E:\\\r\n");
}

}  // namespace
}  // namespace zd
