/*
 * Checks the FAT layer by letting it and outside tools work on the same images: what mtools and
 * dosfstools write the layer must read, and the reverse. An image goes through a BlockDevice, at
 * times wrapped to count, record or trace writes, into Volume::open. Files are then written at
 * once by replaceFile, or in steps, where stageFile comes before switchEntry, and releaseOld or
 * switchBack ends the run. Crash tests cut a replacement short and inspect what is left on the
 * disk. Failure codes are checked on a small floppy in memory whose exact layout the damage
 * functions rely on.
 */
#include "fat/volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fat/block_device.h"
#include "testsupport/crash_device.h"
#include "testsupport/devices.h"
#include "testsupport/fat_fixtures.h"

namespace zd::fat {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using testing::pattern;
using testing::text;

// DOS keeps seconds in units of two, so 42 comes back unchanged, as 21 units. An odd second would
// be rounded and could not be compared this simply.
const uint32_t when = dosDateTime(1991, 6, 14, 10, 30, 42);

// ---------------------------------------------------------------------------------------------
// Images made by mtools and dosfstools: the layer reads what they wrote, and they read what the
// layer wrote without a complaint.

struct Format {
  const char* name;
  const char* tool;
  std::string arguments;  // the image path follows (mkfs.fat) or is given with -i (mformat)
  FatType type;
};

std::ostream& operator<<(std::ostream& out, const Format& format) {
  return out << format.name;
}

// Other tests pick rows by index, formats[2] for a 1440K floppy and formats[11] for FAT32 with
// one-sector clusters, so new rows belong at the end. The type is what Volume must find out by
// itself; it is never passed to the tool.
const Format formats[] = {
    {"mformat360K", "mformat", "-f 360", FatType::fat12},
    {"mformat720K", "mformat", "-f 720", FatType::fat12},
    {"mformat1440K", "mformat", "-f 1440", FatType::fat12},
    {"mformat2880K", "mformat", "-f 2880", FatType::fat12},
    {"mformatFat16", "mformat", "-T 65536 -h 16 -s 32", FatType::fat16},
    {"mformatFat32", "mformat", "-T 262144 -h 16 -s 32 -F", FatType::fat32},
    {"mkfs360K", "mkfs.fat", "360", FatType::fat12},
    {"mkfs720K", "mkfs.fat", "720", FatType::fat12},
    {"mkfs1440K", "mkfs.fat", "1440", FatType::fat12},
    {"mkfs2880K", "mkfs.fat", "2880", FatType::fat12},
    {"mkfsFat16", "mkfs.fat", "-F 16 32768", FatType::fat16},
    {"mkfsFat32", "mkfs.fat", "-F 32 -s 1 65536", FatType::fat32},
    {"mkfsSectors4096", "mkfs.fat", "-S 4096 -F 16 65536", FatType::fat16},
};

// Fixture for tests that need a formatted image file in the test's own directory. Both tools are
// told to create the file, so an image of the same name has to be removed before format() is
// called a second time in one test.
class FatTools : public testing::ImageTest {
 protected:
  // Formats a new image with the format's tool.
  fs::path format(const Format& format) {
    fs::path image = dir / "disk.img";
    if (std::string(format.tool) == "mformat") {
      ok(tool("mformat") + " -C -i " + testing::shellWord(image.string()) + " " + format.arguments +
         " ::");
    } else {
      std::string arguments = format.arguments;
      // mkfs.fat wants its options before the image path and the size in KiB after it, so the last
      // word is split off. "-F 16 32768" gives the options "-F 16" and the size "32768"; plain
      // "360" has no space and becomes the size with no options.
      size_t size = arguments.rfind(' ');
      std::string options = size == std::string::npos ? "" : arguments.substr(0, size);
      std::string blocks = size == std::string::npos ? arguments : arguments.substr(size + 1);
      ok(tool("mkfs.fat") + " " + options + " -C " + testing::shellWord(image.string()) + " " +
         blocks);
    }
    return image;
  }
};

class FatInterop : public FatTools, public ::testing::WithParamInterface<Format> {};

// Runs in three rounds on one image: the tools fill it and the layer reads it, the layer replaces
// and adds files, then a newly opened volume and the tools both read the result. Reopening
// matters, because the second volume can know only what reached the image.
TEST_P(FatInterop, ReadsWhatToolsWroteAndToolsReadWhatItWrote) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mcopy", "mmd", "mdel", "mtype", "mdir", "fsck.fat");
  fs::path image = format(GetParam());
  const auto definitions = text("DEFINITIONS\r\n");
  const auto lower = pattern(3000, 1);
  const auto longNamed = pattern(700, 2);
  const auto overlay = pattern(9000, 3);
  // Past cluster 341, whose FAT12 entry straddles two FAT sectors when clusters are 512 bytes.
  const auto command = pattern(200000, 4);
  mmd(image, "DOS");
  mmd(image, "KV");
  mcopy(image, text("x"), "GONE.TMP");  // leaves a deleted entry in the root
  ok(tool("mdel") + " -i " + testing::shellWord(image.string()) + " ::GONE.TMP");
  mcopy(image, definitions, "KV.DEF");
  mcopy(image, lower, "lower.txt");
  mcopy(image, longNamed, "Long File Name.ovr");
  mcopy(image, overlay, "KV/KVPR01AB.OVR");
  mcopy(image, command, "DOS/COMMAND.COM");

  {
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    EXPECT_EQ(volume.type(), GetParam().type);

    Entry entry = volume.lookup("\\KV.DEF");
    EXPECT_TRUE(entry.exists);
    EXPECT_FALSE(entry.directory);
    EXPECT_EQ(entry.name, "KV.DEF");
    EXPECT_EQ(entry.size, definitions.size());
    EXPECT_TRUE(volume.lookup("kv.Def").exists);
    EXPECT_TRUE(volume.lookup("DOS").directory);
    EXPECT_TRUE(volume.lookup("\\DOS\\").directory);
    EXPECT_TRUE(volume.lookup("").directory);
    // Both kinds of slash, "." and ".." components, letters of either case and a missing leading
    // separator must lead to the same entry as the plain path.
    EXPECT_TRUE(volume.lookup("dos/../kv/./kvpr01ab.ovr").exists);
    EXPECT_FALSE(volume.lookup("\\NOPE.TXT").exists);
    // Deleting leaves the slot in the directory with its first byte marked, so a lookup has to
    // skip it and go on rather than match it or stop there.
    EXPECT_FALSE(volume.lookup("\\GONE.TMP").exists);
    // The tool shows this file in lower case, yet the layer reports the short name in its stored
    // upper-case form.
    EXPECT_EQ(volume.lookup("LOWER.TXT").name, "LOWER.TXT");

    EXPECT_EQ(volume.readFile("\\DOS\\COMMAND.COM"), command);
    EXPECT_EQ(volume.readFile("\\KV\\KVPR01AB.OVR"), overlay);
    EXPECT_EQ(volume.readFile("lower.txt"), lower);
    // The layer finds files by short name, so a file with a long name is reached through the alias
    // mtools made for it.
    EXPECT_EQ(volume.readFile("LONGFI~1.OVR"), longNamed);
    EXPECT_EQ(failureOf([&] { volume.readFile("\\DOS"); }), code::pathAccess);
    EXPECT_EQ(failureOf([&] { volume.readFile("\\NOPE.TXT"); }), code::fileNotFound);
    // A missing last component is just an entry that does not exist, or fileNotFound when read. A
    // missing component before it, a file used as a directory and a step above the root are
    // failures of the path itself.
    EXPECT_EQ(failureOf([&] { volume.lookup("\\NOPE\\KV.DEF"); }), code::pathNotFound);
    EXPECT_EQ(failureOf([&] { volume.lookup("\\KV.DEF\\X"); }), code::pathNotFound);
    EXPECT_EQ(failureOf([&] { volume.lookup("\\..\\KV.DEF"); }), code::pathNotFound);
  }

  const auto definitions2 = pattern(1100, 5);
  const auto lower2 = pattern(600, 6);       // fewer clusters than before
  const auto longNamed2 = pattern(5000, 7);  // more
  const auto overlay2 = pattern(10000, 8);
  const auto command2 = text("small now");
  {
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    EXPECT_EQ(volume.replaceFile("\\", "kv.def", definitions2, when).name, "KV.DEF");
    // An empty string and a single backslash both stand for the root, and a subdirectory may be
    // given with or without a leading backslash.
    volume.replaceFile("", "LOWER.TXT", lower2, when);
    volume.replaceFile("\\", "LONGFI~1.OVR", longNamed2, when);
    volume.replaceFile("\\KV", "kvpr02ab.ovr", overlay2, when);
    volume.replaceFile("DOS", "COMMAND.COM", command2, when);
    // A file with no content owns no cluster: its first cluster is 0, which in FAT means no chain
    // at all.
    Entry empty = volume.replaceFile("\\", "EMPTY.DAT", {}, when);
    EXPECT_EQ(empty.firstCluster, 0u);
    EXPECT_EQ(empty.size, 0u);
  }
  {
    auto device = openImage(image.string(), true);
    Volume volume = Volume::open(*device);
    EXPECT_EQ(volume.readFile("KV.DEF"), definitions2);
    EXPECT_EQ(volume.readFile("KV\\KVPR02AB.OVR"), overlay2);
    Entry entry = volume.lookup("KV\\KVPR02AB.OVR");
    // The date, time and attributes are checked on a file that did not exist before, so they come
    // from the call and not from an entry made by mtools.
    EXPECT_EQ(entry.dosDateTime, when);
    EXPECT_EQ(entry.attributes, attribute::archive);
  }
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "KV.DEF"), definitions2);
  EXPECT_EQ(mtype(image, "lower.txt"), lower2);
  EXPECT_EQ(mtype(image, "Long File Name.ovr"), longNamed2);  // its long name still leads to it
  EXPECT_EQ(mtype(image, "KV/KVPR01AB.OVR"), overlay);
  EXPECT_EQ(mtype(image, "KV/KVPR02AB.OVR"), overlay2);
  EXPECT_EQ(mtype(image, "DOS/COMMAND.COM"), command2);
  EXPECT_EQ(mtype(image, "EMPTY.DAT"), std::vector<uint8_t>{});
  // Replaced entries keep their names and their case, and no second entry appears.
  std::string listing = ok(tool("mdir") + " -b -i " + testing::shellWord(image.string()) + " ::");
  EXPECT_NE(listing.find("::/lower.txt\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("::/Long File Name.ovr\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("LOWER.TXT"), std::string::npos) << listing;
  // The six are DOS, KV, KV.DEF, lower.txt, Long File Name.ovr and EMPTY.DAT. A seventh line would
  // mean that a replacement added an entry instead of reusing the old one.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
}

// GoogleTest builds test names from these strings and accepts only letters, digits and
// underscores, each name once, so the names in the table have to keep to that.
INSTANTIATE_TEST_SUITE_P(FatFormats, FatInterop, ::testing::ValuesIn(formats),
                         [](const auto& test) { return std::string(test.param.name); });

// A directory that is a cluster chain takes a new cluster when all its slots are used: a
// subdirectory, and the root of FAT32.
TEST_F(FatTools, FullDirectoryGrowsByACluster) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mmd", "mdir", "mtype", "fsck.fat");
  for (const Format& format : {formats[2], formats[11]}) {
    SCOPED_TRACE(format.name);
    fs::path image = this->format(format);
    // The root of a FAT12 volume has a fixed size and cannot grow, so the floppy uses a
    // subdirectory. The FAT32 root is an ordinary cluster chain and can be filled directly.
    std::string directory = format.type == FatType::fat32 ? "" : "KV";
    if (!directory.empty()) mmd(image, directory);
    {
      auto device = openImage(image.string(), false);
      Volume volume = Volume::open(*device);
      // The test proves growth only with clusters this small: 40 entries at 16 a cluster need
      // three clusters, so the directory has to grow twice. With larger clusters they could fit
      // without growing.
      ASSERT_EQ(volume.clusterSize(), 512u);  // 16 entries a cluster
      for (int i = 0; i < 40; ++i)
        volume.replaceFile(directory, "F" + std::to_string(i) + ".TXT", pattern(10 + i, i), when);
      for (int i = 0; i < 40; ++i)
        EXPECT_EQ(volume.readFile(directory + "\\F" + std::to_string(i) + ".TXT"),
                  pattern(10 + i, i));
    }
    EXPECT_EQ(fsckComplaints(image), "");
    // The last file, i = 39, has 10 + 39 = 49 bytes and lies in the part of the directory that was
    // added.
    EXPECT_EQ(mtype(image, directory + "/F39.TXT"), pattern(49, 39));
    std::string listing = ok(tool("mdir") + " -b -i " + testing::shellWord(image.string()) + " " +
                             testing::shellWord("::" + directory));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 40);
    // The next round formats an image under the same name, and mkfs.fat -C does not overwrite an
    // existing file.
    fs::remove(image);
  }
}

// Several files put in place together and then taken back, as a run that cannot finish does:
// the old files return, the new ones leave nothing behind, and a checker finds nothing.
TEST_F(FatTools, StagedFilesSwitchAndSwitchBack) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mcopy", "mtype", "fsck.fat");
  for (const Format& format : {formats[2], formats[11]}) {
    SCOPED_TRACE(format.name);
    fs::path image = this->format(format);
    mcopy(image, text("old definitions"), "KV.DEF");
    // An empty list of components means the root directory.
    const std::vector<std::string> root;
    {
      auto device = openImage(image.string(), false);
      Volume volume = Volume::open(*device);
      Volume::Staged replaced = volume.stageFile(root, "KV.DEF", pattern(3000, 1), when);
      // Two new files staged before either is switched take slots of their own.
      Volume::Staged created = volume.stageFile(root, "KVPR01AB.OVR", pattern(9000, 2), when);
      Volume::Staged second = volume.stageFile(root, "KVPR11AB.OVR", pattern(1, 5), when);
      EXPECT_NE(created.slot, second.slot);
      volume.switchEntry(replaced);
      volume.switchEntry(created);
      volume.switchEntry(second);
      // From here on the names lead to the new content, although the old chain of KV.DEF is still
      // kept so that switchBack can return to it.
      EXPECT_EQ(volume.readFile("KV.DEF"), pattern(3000, 1));
      EXPECT_EQ(volume.readFile("KVPR01AB.OVR"), pattern(9000, 2));
      EXPECT_EQ(volume.readFile("KVPR11AB.OVR"), pattern(1, 5));
      // A slot whose first byte is 0 ends a FAT directory. Were such a byte put back here while a
      // later slot is in use, the file in that later slot would vanish from lookups, which the
      // next check would catch.
      volume.switchBack(created);
      EXPECT_EQ(volume.readFile("KVPR11AB.OVR"), pattern(1, 5));  // still in sight
      volume.switchBack(second);
      volume.switchBack(replaced);
      EXPECT_EQ(volume.readFile("KV.DEF"), text("old definitions"));
      EXPECT_FALSE(volume.lookup("KVPR01AB.OVR").exists);
      EXPECT_FALSE(volume.lookup("KVPR11AB.OVR").exists);
      // A file staged and never switched, as at a run that ends early, is taken back without a
      // trace: even the free clusters it was staged in hold their old bytes again.
      const auto before = testing::readBytes(image);
      Volume::Staged unused = volume.stageFile(root, "KV.DEF", pattern(700, 3), when);
      Volume::Staged added = volume.stageFile(root, "NEW.OVR", pattern(1500, 6), when);
      // Staging writes to the image at once, before any switch. Without this check the comparison
      // after switchBack could pass simply because nothing had been written.
      EXPECT_FALSE(testing::readBytes(image) == before);
      volume.switchBack(added);
      volume.switchBack(unused);
      EXPECT_TRUE(testing::readBytes(image) == before);
    }
    EXPECT_EQ(fsckComplaints(image), "");
    EXPECT_EQ(mtype(image, "KV.DEF"), text("old definitions"));
    {
      auto device = openImage(image.string(), false);
      Volume volume = Volume::open(*device);
      Volume::Staged kept = volume.stageFile(root, "KV.DEF", pattern(5000, 4), when);
      volume.switchEntry(kept);
      // Once the entry points to the new chain, the old one belongs to no file. It has to be freed
      // here, or the checker below would report lost clusters.
      volume.releaseOld(kept);
    }
    EXPECT_EQ(fsckComplaints(image), "");
    EXPECT_EQ(mtype(image, "KV.DEF"), pattern(5000, 4));
    fs::remove(image);
  }
}

// ---------------------------------------------------------------------------------------------
// Hard-disk images with a partition table.

TEST_F(FatTools, PartitionsOfAnMbrImage) {
  ZD_NEED_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mtype", "fsck.fat");
  // Counted in sectors of 512 bytes. The first partition takes 32768 sectors from 2048 and so ends
  // at 34816, exactly where the second begins; a write that strays below the second partition
  // therefore lands in the compared range.
  constexpr uint64_t start1 = 2048, start2 = 34816, size2 = 139264;
  fs::path image = dir / "hard.img";
  { std::ofstream(image).close(); }
  fs::resize_file(image, (start2 + size2 + 2048) * 512);
  ok("printf 'label: dos\\nstart=2048, size=32768, type=e\\nstart=34816, size=139264, "
     "type=c\\n' | " +
     tool("sfdisk") + " -q " + testing::shellWord(image.string()));
  // The offset is in sectors but the size in KiB: 16384 KiB are the 32768 sectors of the first
  // partition, and 69632 KiB the 139264 sectors of the second.
  ok(tool("mkfs.fat") + " --offset=2048 -F 16 " + testing::shellWord(image.string()) + " 16384");
  ok(tool("mkfs.fat") + " --offset=34816 -F 32 -s 1 " + testing::shellWord(image.string()) +
     " 69632");
  // The offset given to the mtools helpers is in bytes, unlike the sector offsets given to
  // mkfs.fat.
  mcopy(image, text("first"), "ONE.TXT", start1 * 512);
  mcopy(image, text("second"), "TWO.TXT", start2 * 512);
  auto before = testing::readBytes(image);

  {
    auto device = openImage(image.string(), false);
    // With no number given, the first partition that holds a FAT type is taken. A number picks one
    // partition, and a number without a partition behind it, as 3 below, is a media error.
    Volume first = Volume::open(*device);
    EXPECT_EQ(first.type(), FatType::fat16);
    EXPECT_EQ(first.readFile("ONE.TXT"), text("first"));
    Volume second = Volume::open(*device, 2);
    EXPECT_EQ(second.type(), FatType::fat32);
    EXPECT_EQ(second.readFile("TWO.TXT"), text("second"));
    EXPECT_FALSE(second.lookup("ONE.TXT").exists);
    second.replaceFile("\\", "TWO.TXT", pattern(3000, 1), when);
    second.replaceFile("\\", "NEW.TXT", pattern(5000, 2), when);
    EXPECT_EQ(failureOf([&] { Volume::open(*device, 3); }), code::mediaError);
  }
  // Only the second partition changed.
  auto after = testing::readBytes(image);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + start2 * 512, after.begin()));
  EXPECT_EQ(mtype(image, "TWO.TXT", start2 * 512), pattern(3000, 1));
  EXPECT_EQ(mtype(image, "NEW.TXT", start2 * 512), pattern(5000, 2));
  // The second partition is cut out into a file of its own, so that its boot sector lies at the
  // start of the image the checker gets.
  std::vector<uint8_t> partition(after.begin() + start2 * 512,
                                 after.begin() + (start2 + size2) * 512);
  testing::writeBytes(dir / "part2.img", partition);
  EXPECT_EQ(fsckComplaints(dir / "part2.img"), "");

  // A first partition of another type is passed over.
  ok(tool("sfdisk") + " -q --part-type " + testing::shellWord(image.string()) + " 1 83");
  auto device = openImage(image.string(), true);
  EXPECT_EQ(Volume::open(*device).readFile("NEW.TXT"), pattern(5000, 2));
}

// ---------------------------------------------------------------------------------------------
// DOS 1 formats: no parameter block, the geometry known from the size and the media byte.

class FatDos1 : public FatTools, public ::testing::WithParamInterface<int> {};

// The image is made by a tool that writes a parameter block, which is then blanked to get a disk
// of the older kind. The saved bytes go back in at the end, because the tools cannot read the
// image without them.
TEST_P(FatDos1, ReadsAndWritesWithoutParameterBlock) {
  ZD_NEED_TOOLS("mformat", "mcopy", "mtype", "fsck.fat");
  fs::path image = dir / "old.img";
  ok(tool("mformat") + " -C -i " + testing::shellWord(image.string()) + " -f " +
     std::to_string(GetParam()) + " ::");
  mcopy(image, pattern(2000, 1), "OLD.TXT");
  auto bytes = testing::readBytes(image);
  std::vector<uint8_t> parameters(bytes.begin() + 11, bytes.begin() + 62);
  // Bytes 11 to 61 hold the parameter block with its extension. The media byte at the start of the
  // FAT stays, and together with the image size it is all the layer has left to go by.
  std::fill(bytes.begin() + 11, bytes.begin() + 62, 0);
  testing::writeBytes(image, bytes);
  {
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    EXPECT_EQ(volume.type(), FatType::fat12);
    // The double-sided formats, 320K and 360K, use two sectors a cluster, the single-sided ones
    // one. A wrong guess here would misplace data after the first cluster.
    EXPECT_EQ(volume.clusterSize(), GetParam() >= 320 ? 1024u : 512u);
    EXPECT_EQ(volume.readFile("OLD.TXT"), pattern(2000, 1));
    volume.replaceFile("", "OLD.TXT", pattern(4000, 2), when);
    volume.replaceFile("", "NEW.TXT", pattern(100, 3), when);
  }
  // With the parameter block put back the tools can look at what was written.
  bytes = testing::readBytes(image);
  std::copy(parameters.begin(), parameters.end(), bytes.begin() + 11);
  testing::writeBytes(image, bytes);
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "OLD.TXT"), pattern(4000, 2));
  EXPECT_EQ(mtype(image, "NEW.TXT"), pattern(100, 3));
}

INSTANTIATE_TEST_SUITE_P(FatSizes, FatDos1, ::testing::Values(160, 180, 320, 360),
                         [](const auto& test) { return std::to_string(test.param) + "K"; });

// ---------------------------------------------------------------------------------------------
// A crash at any write or sync of a replacement leaves the old file or the new one, complete,
// and nothing worse than lost clusters.

struct CrashCase {
  // The case's own name labels the test. The name inside its format stays empty, as format() uses
  // only the tool and the arguments.
  const char* name;
  Format format;
  bool newFileInFullDirectory;  // the directory must grow for it
};

std::ostream& operator<<(std::ostream& out, const CrashCase& crash) {
  return out << crash.name;
}

// Records every write so that a test can undo them.
class RecordingDevice : public BlockDevice {
 public:
  // The list is owned by the test and only referred to here, because it has to outlive the device:
  // the image is restored after the device and the volume on it are gone.
  RecordingDevice(BlockDevice& inner, std::vector<std::pair<uint64_t, size_t>>& written)
      : written_(written), inner_(inner) {}
  void read(uint64_t offset, std::span<uint8_t> bytes) override { inner_.read(offset, bytes); }
  void write(uint64_t offset, std::span<const uint8_t> bytes) override {
    // The range is noted before the write is passed on, so a write that fails partway is put back
    // as well.
    written_.emplace_back(offset, bytes.size());
    inner_.write(offset, bytes);
  }
  void sync() override { inner_.sync(); }
  uint64_t size() const override { return inner_.size(); }
  bool writable() const override { return inner_.writable(); }

 private:
  std::vector<std::pair<uint64_t, size_t>>& written_;
  BlockDevice& inner_;
};

class FatCrash : public FatTools, public ::testing::WithParamInterface<CrashCase> {
 protected:
  // The image with the old file (or a full directory for the new one), its free space holding
  // the bytes of a deleted file, so that a cluster used before it is written shows.
  fs::path prepare() {
    const CrashCase& crash = GetParam();
    fs::path image = format(crash.format);
    // 60000 bytes cover 118 clusters of 512 bytes. Deleting the file frees them but leaves their
    // bytes, so a new file pointing at a cluster not yet written would show this pattern instead
    // of zeros.
    mcopy(image, pattern(60000, 9), "JUNK.BIN");
    ok(tool("mdel") + " -i " + testing::shellWord(image.string()) + " ::JUNK.BIN");
    mmd(image, "KV");
    if (crash.newFileInFullDirectory) {
      // 14 entries and "." and ".." fill the first 512-byte cluster of the subdirectory.
      auto device = openImage(image.string(), false);
      Volume volume = Volume::open(*device);
      // Empty files take a slot but no cluster, so the directory fills up while the free space
      // keeps the deleted file's bytes.
      for (int i = 0; i < 14; ++i) volume.replaceFile(directory, "F" + std::to_string(i), {}, when);
      name = "NEW.OVR";
    } else {
      // Only here does oldContent get a value. In the other case it stays empty, which equals what
      // mtype returns for a file that does not exist, so "old state" means "no such file" without
      // a special case in the tests.
      mcopy(image, oldBytes, "KV/" + name);
      oldContent = oldBytes;
    }
    // Valid only after prepare() has run, since the name may have just changed. The forward slash
    // suits mtools and the layer alike.
    dosPath = directory + "/" + name;
    EXPECT_EQ(fsckComplaints(image), "");
    return image;
  }

  const std::vector<uint8_t> oldBytes = pattern(1500, 1);
  const std::vector<uint8_t> newBytes = pattern(2600, 2);
  std::string directory = "KV";
  std::string name = "KVPR01AB.OVR";
  std::string dosPath;
  std::optional<std::vector<uint8_t>> oldContent;
};

// A clean run first tells how many events there are; then the replacement is repeated once per
// event and per kind of trouble. A stop models a power cut, after which nothing more runs. A
// failure models an I/O error, after which the program carries on.
TEST_P(FatCrash, EveryStopLeavesOldOrNewFile) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mcopy", "mmd", "mdel", "mtype", "fsck.fat");
  fs::path image = prepare();
  const auto base = testing::readBytes(image);

  // Every write of every run is recorded, so that the image can be put back as it was.
  std::vector<std::pair<uint64_t, size_t>> touched;
  // Only the ranges written by earlier runs are put back, which spares rewriting a whole FAT32
  // image each round. It must open the image without the recorder, or its own writes would be
  // added to the list it is walking.
  auto restore = [&] {
    auto file = openImage(image.string(), false);
    for (auto [offset, size] : touched) file->write(offset, std::span(base).subspan(offset, size));
    touched.clear();
  };

  // One whole run, to count the writes and syncs.
  long events = 0;
  {
    auto file = openImage(image.string(), false);
    RecordingDevice recording(*file, touched);
    // The counter wraps the recorder, so what the counter holds back never reaches the image and
    // is not recorded either.
    CountingDevice counting(recording);
    Volume volume = Volume::open(counting);
    volume.replaceFile(directory, name, newBytes, when);
    events = counting.events();
  }
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, dosPath), newBytes);
  // Guards the loop below: were the count close to zero, the test would pass having tried almost
  // nothing.
  EXPECT_GE(events, 6);

  for (long event = 1; event <= events; ++event) {
    for (bool stop : {true, false}) {
      SCOPED_TRACE("event " + std::to_string(event) + (stop ? " stops" : " fails"));
      restore();
      // Each round must start from the same image, or an event number would not mean the same step
      // in each of them.
      ASSERT_TRUE(testing::readBytes(image) == base);
      {
        auto file = openImage(image.string(), false);
        RecordingDevice recording(*file, touched);
        CountingDevice counting(recording);
        Volume volume = Volume::open(counting);
        if (stop) {
          counting.stopAt(event);
          EXPECT_THROW(volume.replaceFile(directory, name, newBytes, when), DeviceStopped);
        } else {
          counting.failAt(event, code::deviceIo);
          EXPECT_EQ(failureOf([&] { volume.replaceFile(directory, name, newBytes, when); }),
                    code::deviceIo);
          // After a failure the same volume goes on from what is on the disk.
          counting.clearPlan();
          // The same Volume object is used again on purpose. Anything it remembered from the
          // failed attempt, such as clusters it had chosen, must not disturb the second attempt.
          volume.replaceFile(directory, name, newBytes, when);
          EXPECT_EQ(volume.readFile(dosPath), newBytes);
        }
      }
      // Lost clusters are accepted: a stop can leave a new chain that no entry points to yet, or
      // an old one not yet freed. Both cost space but no data; a cross-linked or broken chain
      // would be reported.
      EXPECT_EQ(fsckComplaintsBeyondLostClusters(image), "");
      auto seen = mtype(image, dosPath);
      if (stop) {
        EXPECT_TRUE(seen == oldContent || seen == newBytes)
            << "the file holds " << (seen ? std::to_string(seen->size()) + " bytes" : "nothing");
      } else {
        EXPECT_EQ(seen, newBytes);
      }
    }
  }
}

// Unsynced writes lost in any combination, not only the last ones: each barrier is needed.
TEST_P(FatCrash, EveryCrashInAnyOrderLeavesOldOrNewFile) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mcopy", "mmd", "mdel", "mtype", "fsck.fat");
  fs::path image = prepare();
  testing::TraceDevice traced(testing::readBytes(image));
  const auto base = testing::readBytes(image);
  Volume::open(traced).replaceFile(directory, name, newBytes, when);
  std::vector<std::vector<uint8_t>> images = testing::crashImages(base, traced.epochs());
  // With fewer syncs the order of the steps would not be held. If the directory entry and its
  // chain shared one epoch, the entry could reach the disk without the clusters it points to.
  EXPECT_GE(traced.epochs().size(), 3u);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE("crash image " + std::to_string(i) + " of " + std::to_string(images.size()));
    testing::writeBytes(image, images[i]);
    EXPECT_EQ(fsckComplaintsBeyondLostClusters(image), "");
    auto seen = mtype(image, dosPath);
    EXPECT_TRUE(seen == oldContent || seen == newBytes)
        << "the file holds " << (seen ? std::to_string(seen->size()) + " bytes" : "nothing");
    // The first bad state ends the loop, and the trace message above tells which one it was.
    if (HasFailure()) break;
  }
}

// The FAT32 images are close to the smallest possible: 33792 KiB are 67584 sectors, which leave
// some 66500 one-sector clusters, and a volume counts as FAT32 only from 65525. The growing cases
// need 512-byte clusters, as prepare() fills exactly 16 slots.
INSTANTIATE_TEST_SUITE_P(
    FatCases, FatCrash,
    ::testing::Values(
        CrashCase{"Fat12Replace", {"", "mformat", "-f 1440", FatType::fat12}, false},
        CrashCase{"Fat12Grow", {"", "mformat", "-f 1440", FatType::fat12}, true},
        CrashCase{"Fat16Replace", {"", "mkfs.fat", "-F 16 -s 1 4096", FatType::fat16}, false},
        CrashCase{"Fat32Replace", {"", "mkfs.fat", "-F 32 -s 1 33792", FatType::fat32}, false},
        CrashCase{"Fat32Grow", {"", "mkfs.fat", "-F 32 -s 1 33792", FatType::fat32}, true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// What a replacement costs on a large volume: the FAT sectors it needs, not the whole FAT.

TEST_F(FatTools, LargeVolumeIsReadOnlyWhereNeeded) {
  ZD_NEED_TOOLS("mkfs.fat", "mcopy", "mtype", "fsck.fat");
  fs::path image = dir / "big.img";
  ok(tool("mkfs.fat") + " -F 32 -C " + testing::shellWord(image.string()) + " 2097152");  // 2 GiB
  mcopy(image, pattern(9000, 1), "KV.DEF");
  {
    auto file = openImage(image.string(), false);
    CountingDevice counting(*file);
    Volume volume = Volume::open(counting);
    ASSERT_EQ(volume.type(), FatType::fat32);
    // Its FAT alone is some 2 MiB a copy.
    ASSERT_GT(uint64_t{volume.clusterCount()} * 4, uint64_t{2000000});
    EXPECT_EQ(volume.readFile("KV.DEF"), pattern(9000, 1));
    volume.replaceFile("", "KV.DEF", pattern(10000, 2), when);
    volume.replaceFile("", "NEW.OVR", pattern(10000, 3), when);
    // The limit covers opening, one read and two replacements together. The file read back alone
    // accounts for 9000 bytes, and a single pass over one FAT copy would exceed the limit some
    // thirty times.
    EXPECT_LT(counting.bytesRead(), 64u * 1024) << counting.reads() << " reads";
    EXPECT_LE(counting.writes(), 16);
  }
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "NEW.OVR"), pattern(10000, 3));
}

// ---------------------------------------------------------------------------------------------
// Failure codes from a small crafted image: a 160K floppy made here byte by byte, with KV.DEF
// in clusters 2 to 4 and a subdirectory SUB in cluster 10.

constexpr size_t sectorSize = 512;
// Byte offsets that follow from the boot sector below: one reserved sector, two FATs of one
// sector, then 64 root entries of 32 bytes in four sectors, so data starts at sector 7. The
// remaining 320 - 7 = 313 sectors are clusters 2 to 314.
constexpr size_t fat1 = 512, fat2 = 1024, rootStart = 1536, dataStart = 3584;
constexpr size_t definitionsEntry = rootStart + 32;  // after SUB

// A raw image that tests may alter at will; nothing here checks that it stays consistent. The
// failure cases use fixed offsets into it, so a change to the geometry or to the first entries
// means changing them too.
struct Floppy {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(163840, 0);

  Floppy() {
    const uint8_t boot[] = {0xEB, 0x3C, 0x90, 'Z', 'D',  'O',  'S',
                            ' ',  ' ',  ' ',  ' ', 0x00, 0x02,  // bytes per sector
                            1,                                  // sectors per cluster
                            1,    0,                            // reserved sectors
                            2,                                  // FATs
                            64,   0,                            // root entries
                            0x40, 0x01,                         // 320 sectors
                            0xFE,                               // media
                            1,    0};                           // sectors per FAT
    std::copy(std::begin(boot), std::end(boot), bytes.begin());
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    // Entries 0 and 1 stand for no cluster: the three bytes hold 0xFFE, whose low byte repeats the
    // media byte, and 0xFFF. Both copies are kept equal throughout.
    for (size_t fat : {fat1, fat2}) {
      bytes[fat] = 0xFE;
      bytes[fat + 1] = 0xFF;
      bytes[fat + 2] = 0xFF;
    }
    // SUB: a directory in cluster 10 holding "." and "..".
    putEntry(rootStart, "SUB        ", attribute::directory, 10, 0);
    setFat(10, 0xFFF);
    putEntry(cluster(10), ".          ", attribute::directory, 10, 0);
    putEntry(cluster(10) + 32, "..         ", attribute::directory, 0, 0);
  }
  // Data clusters are numbered from 2, so cluster 2 lies at dataStart and cluster 10 at 3584 + 8 *
  // 512 = 7680. Numbers below 2 must not be passed.
  static size_t cluster(uint32_t number) { return dataStart + (number - 2) * sectorSize; }
  // The name must have all 11 characters, padded with spaces and without a dot, as they are copied
  // without looking for an end. Clearing the slot first leaves the date and time at zero.
  void putEntry(size_t at, const char* name, uint8_t attributes, uint32_t first, uint32_t size) {
    std::fill(bytes.begin() + at, bytes.begin() + at + 32, 0);
    std::copy(name, name + 11, bytes.begin() + at);
    bytes[at + 11] = attributes;
    bytes[at + 26] = static_cast<uint8_t>(first);
    bytes[at + 27] = static_cast<uint8_t>(first >> 8);
    for (int i = 0; i < 4; ++i) bytes[at + 28 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  // A FAT12 entry has 12 bits, so two entries share three bytes and the neighbour's half byte has
  // to be kept. Entry 3 starts at byte 3 + 1 = 4: for 0xFF7 the upper half of byte 4 becomes 7 and
  // byte 5 becomes 0xFF. Even entries take a whole byte and the lower half of the next.
  void setFat(uint32_t number, uint32_t value) {
    for (size_t fat : {fat1, fat2}) {
      size_t at = fat + number + number / 2;
      if (number & 1) {
        bytes[at] = static_cast<uint8_t>((bytes[at] & 0x0F) | (value << 4 & 0xF0));
        bytes[at + 1] = static_cast<uint8_t>(value >> 4);
      } else {
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>((bytes[at + 1] & 0xF0) | (value >> 8 & 0x0F));
      }
    }
  }
};

// The crafted image with KV.DEF (1200 bytes, clusters 2, 3, 4) written by the layer itself.
Floppy craftedFloppy() {
  Floppy floppy;
  MemoryDevice device(floppy.bytes);
  // The file takes the first free slot, right after SUB, and the first free clusters. Its 1200
  // bytes need three of them, giving the chain 2, 3, 4 that the damage functions expect.
  Volume::open(device).replaceFile("", "KV.DEF", pattern(1200, 9), when);
  floppy.bytes = device.bytes();
  return floppy;
}

// One way to fail: damage alters the crafted image, act runs one operation on it, and code is what
// that operation must end with. Where damage does nothing, the request itself is the one that
// cannot be met.
struct FailureCase {
  const char* name;
  std::function<void(Floppy&)> damage;
  std::function<void(BlockDevice&)> act;
  int code;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& failure) {
  return out << failure.name << ", code " << failure.code;
}

void readDefinitions(BlockDevice& device) {
  Volume::open(device).readFile("KV.DEF");
}
void createFile(BlockDevice& device) {
  Volume::open(device).replaceFile("", "NEW.TXT", pattern(700, 1), when);
}

// Values are chosen against clusters 2 to 314: 315 is the first number past the end, and 0x0F in
// byte 27 of the entry turns first cluster 2 into 0x0F02 = 3842. In the boot sector, 0x02 in byte
// 20 turns 320 sectors into 0x0240 = 576, more than the image has.
const FailureCase failureCases[] = {
    {"LoopingChain", [](Floppy& f) { f.setFat(4, 2); }, readDefinitions, code::mediaError},
    {"ChainLongerThanSize",
     [](Floppy& f) {
       f.bytes[definitionsEntry + 28] = 0x58;  // 600 bytes: two clusters, not three
       f.bytes[definitionsEntry + 29] = 0x02;
     },
     readDefinitions, code::mediaError},
    {"ChainShorterThanSize", [](Floppy& f) { f.setFat(3, 0xFFF); }, readDefinitions,
     code::mediaError},
    {"FreeClusterInChain", [](Floppy& f) { f.setFat(3, 0); }, readDefinitions, code::mediaError},
    {"BadClusterInChain", [](Floppy& f) { f.setFat(3, 0xFF7); }, readDefinitions, code::mediaError},
    {"ClusterOutOfRange", [](Floppy& f) { f.setFat(3, 315); }, readDefinitions, code::mediaError},
    {"FirstClusterOutOfRange", [](Floppy& f) { f.bytes[definitionsEntry + 27] = 0x0F; },
     readDefinitions, code::mediaError},
    {"ReplacingABrokenChain", [](Floppy& f) { f.setFat(4, 2); },
     [](BlockDevice& d) { Volume::open(d).replaceFile("", "KV.DEF", {}, when); }, code::mediaError},
    {"DirectoryContainsItself",
     [](Floppy& f) {
       // Cluster 10 is SUB itself, so SUB\INNER shows the same slots as SUB. It goes in the third
       // slot, after "." and "..".
       f.putEntry(Floppy::cluster(10) + 64, "INNER      ", attribute::directory, 10, 0);
     },
     [](BlockDevice& d) { Volume::open(d).lookup("SUB\\INNER\\X"); }, code::mediaError},
    {"DirectoryChainLoops", [](Floppy& f) { f.setFat(10, 10); },
     [](BlockDevice& d) { Volume::open(d).lookup("SUB\\X"); }, code::mediaError},
    {"TruncatedImage", [](Floppy& f) { f.bytes.resize(100000); }, readDefinitions,
     code::mediaError},
    {"TruncatedBelowOneSector", [](Floppy& f) { f.bytes.resize(300); }, readDefinitions,
     code::mediaError},
    {"TotalSectorsBeyondImage", [](Floppy& f) { f.bytes[20] = 0x02; }, readDefinitions,
     code::mediaError},
    {"NoRootDirectoryOnFat12", [](Floppy& f) { f.bytes[17] = 0; }, readDefinitions,
     code::mediaError},
    {"NoFileSystemAtAll", [](Floppy& f) { std::fill(f.bytes.begin(), f.bytes.end(), 0); },
     readDefinitions, code::mediaError},
    {"MissingPartition", [](Floppy&) {}, [](BlockDevice& d) { Volume::open(d, 3); },
     code::mediaError},
    {"NoFreeCluster",
     [](Floppy& f) {
       MemoryDevice device(f.bytes);
       Volume volume = Volume::open(device);
       // Of the 313 clusters, KV.DEF holds three and SUB one, so a file of 309 * 512 = 158208
       // bytes takes the rest. The root still has free slots, which makes the full disk the only
       // reason to fail.
       volume.replaceFile("", "FILL.DAT", pattern((313 - 4) * 512, 1), when);
       f.bytes = device.bytes();
     },
     createFile, code::diskFull},
    {"FullRoot",
     [](Floppy& f) {
       MemoryDevice device(f.bytes);
       Volume volume = Volume::open(device);
       // SUB and KV.DEF use two of the 64 root slots and these files the other 62. They are empty,
       // so free clusters remain and only the lack of a slot can stop the new file.
       for (int i = 0; i < 62; ++i) volume.replaceFile("", "E" + std::to_string(i), {}, when);
       f.bytes = device.bytes();
     },
     createFile, code::tooManyFiles},
    {"ReadOnlyAttribute", [](Floppy& f) { f.bytes[definitionsEntry + 11] |= attribute::readOnly; },
     [](BlockDevice& d) { Volume::open(d).replaceFile("\\", "kv.def", {}, when); },
     code::permissionDenied},
    {"DirectoryOfThatName", [](Floppy&) {},
     [](BlockDevice& d) { Volume::open(d).replaceFile("\\", "Sub", {}, when); }, code::pathAccess},
    {"OtherEntryStartsInTheChain",
     [](Floppy& f) { f.putEntry(rootStart + 64, "OTHER   TXT", 0, 3, 100); },
     [](BlockDevice& d) { Volume::open(d).replaceFile("", "KV.DEF", {}, when); }, code::mediaError},
    {"OtherChainRunsIntoIt",
     [](Floppy& f) {
       // 1500 bytes need three clusters, here 20, 21 and then 4, the last one of KV.DEF. Freeing
       // KV.DEF's chain would take the end of this file away, and as it lies in SUB, a search of
       // the root alone would miss it.
       f.putEntry(Floppy::cluster(10) + 64, "OTHER   TXT", 0, 20, 1500);
       f.setFat(20, 21);
       f.setFat(21, 4);
     },
     [](BlockDevice& d) { Volume::open(d).replaceFile("", "KV.DEF", {}, when); }, code::mediaError},
    {"MissingFile", [](Floppy&) {}, [](BlockDevice& d) { Volume::open(d).readFile("SUB\\KV.DEF"); },
     code::fileNotFound},
    {"MissingDirectory", [](Floppy&) {},
     [](BlockDevice& d) { Volume::open(d).readFile("\\KV\\KV.DEF"); }, code::pathNotFound},
    {"CreateInMissingDirectory", [](Floppy&) {},
     [](BlockDevice& d) { Volume::open(d).replaceFile("\\KV", "A.TXT", {}, when); },
     code::pathNotFound},
    {"FileUsedAsDirectory", [](Floppy&) {},
     [](BlockDevice& d) { Volume::open(d).lookup("KV.DEF\\A.TXT"); }, code::pathNotFound},
    {"AboveTheRoot", [](Floppy&) {},
     [](BlockDevice& d) { Volume::open(d).lookup("SUB\\..\\..\\KV.DEF"); }, code::pathNotFound},
};

class FatFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FatFailure, EndsWithItsCodeAndWritesNothing) {
  Floppy floppy = craftedFloppy();
  {
    // Proves the image good before it is damaged, so that the expected code cannot come from a
    // mistake in the crafted floppy.
    MemoryDevice sound(floppy.bytes);
    ASSERT_EQ(Volume::open(sound).readFile("KV.DEF"), pattern(1200, 9));
  }
  GetParam().damage(floppy);
  MemoryDevice device(floppy.bytes);
  EXPECT_EQ(failureOf([&] { GetParam().act(device); }), GetParam().code);
  // A request that fails must be turned down before its first write; this holds for a full disk
  // and a full root too, where the failure shows only after a search.
  EXPECT_TRUE(device.bytes() == floppy.bytes);
}

INSTANTIATE_TEST_SUITE_P(FatCases, FatFailure, ::testing::ValuesIn(failureCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FatNames, OnlyDosShortNamesAreCreated) {
  Floppy floppy = craftedFloppy();
  MemoryDevice device(floppy.bytes);
  Volume volume = Volume::open(device);
  // Among them are a base of nine characters, an extension of four, a second dot, an empty base
  // and characters DOS does not allow in names. Names that are too long are refused, not cut.
  for (const char* name : {"", ".", "..", "TOOLONGNA.TXT", "A.B.C", "NAME.LONG", "A*B.TXT",
                           "SP CE.TXT", "A?.TXT", "Q\"", "A+B", "X\\Y", "A|B", ".TXT"})
    EXPECT_EQ(failureOf([&] { volume.replaceFile("", name, {}, when); }), code::badFileName)
        << name;
  EXPECT_TRUE(device.bytes() == floppy.bytes);
  // Lower case is stored upper case; DOS punctuation and code page bytes are kept.
  EXPECT_EQ(volume.replaceFile("", "new.txt", text("a"), when).name, "NEW.TXT");
  EXPECT_EQ(volume.replaceFile("", "$A~1-(X).{}", text("b"), when).name, "$A~1-(X).{}");
  // A first byte of 0xE5 marks a deleted slot on the disk, so FAT stores such a name with 0x05
  // instead. Both the returned name and the lookup have to turn it back, or the file would seem
  // deleted.
  EXPECT_EQ(volume.replaceFile("", "\xE5X.TXT", text("c"), when).name, "\xE5X.TXT");
  EXPECT_EQ(volume.readFile("\xE5x.txt"), text("c"));
  // A name without an extension must not match a file that has one.
  EXPECT_EQ(failureOf([&] { volume.readFile("NEW"); }), code::fileNotFound);
}

}  // namespace
}  // namespace zd::fat

namespace zd::fat {
namespace {

// ---------------------------------------------------------------------------------------------
// Another program writing into the image between staging and the switch (as an emulator or
// mtools does while the dialogue waits): the switch finds out, nothing of the run stays, and
// the other program's file survives.

struct Interference {
  const char* name;
  bool replacing;  // KV.DEF exists before the run, and the other program deletes it
  bool reclaim;    // a check of the disk frees the staged clusters, which no entry owns yet
};

// Each time the other program then writes OTHER.TXT: mtools takes the first free slot (the one
// staged for a new file, or the deleted old file's) and the first free clusters.
const Interference interferences[] = {
    {"SlotOfANewFileTaken", false, false},
    {"OldFileReplacedMeanwhile", true, false},
    {"StagedClustersReclaimed", false, true},
};

class FatInterference : public FatTools, public ::testing::WithParamInterface<Interference> {};

// The volume stays open while other programs change the image file under it, so what it learned at
// staging is out of date when switchEntry runs. The switch has to compare with the disk again
// before it writes the entry.
TEST_P(FatInterference, SwitchFailsAndTheOtherFileSurvives) {
  ZD_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "mtype", "fsck.fat");
  fs::path image = dir / "floppy.img";
  std::string path = testing::shellWord(image.string());
  ok(tool("mkfs.fat") + " -C " + path + " 1440");
  mcopy(image, pattern(800, 1), "README.TXT");
  if (GetParam().replacing) mcopy(image, pattern(3000, 2), "KV.DEF");
  auto device = openImage(image.string(), false);
  Volume volume = Volume::open(*device);
  Volume::Staged staged = volume.stageFile({}, "KV.DEF", pattern(5000, 3), when);

  // fsck.fat returns a nonzero status when it has corrected something, which is the aim here, so
  // the status is ignored. The -w option makes it write its repairs at once.
  if (GetParam().reclaim) ok(tool("fsck.fat") + " -a -w " + path + " >/dev/null || true");
  if (GetParam().replacing) ok(tool("mdel") + " -i " + path + " ::KV.DEF");
  mcopy(image, pattern(4000, 4), "OTHER.TXT");

  // Caught by hand because the detail text is checked as well as the code.
  try {
    volume.switchEntry(staged);
    ADD_FAILURE() << "the switch went ahead";
  } catch (const FatError& error) {
    EXPECT_EQ(error.code, code::permissionDenied);
    EXPECT_EQ(error.detail, "the image changed while the dialogue waited");
  }
  // Taking back is needed after a failed switch too, as the staged clusters may still be marked as
  // used. It must free only what is still its own: the slot or the clusters may by now belong to
  // OTHER.TXT.
  volume.switchBack(staged);
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "OTHER.TXT"), pattern(4000, 4));
  EXPECT_EQ(mtype(image, "README.TXT"), pattern(800, 1));
  // The volume that was open all along must also see the other program's file, and not a directory
  // or table it read earlier.
  EXPECT_EQ(volume.readFile("OTHER.TXT"), pattern(4000, 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, FatInterference, ::testing::ValuesIn(interferences),
                         [](const auto& test) { return std::string(test.param.name); });

// A file written by the other program elsewhere while a file waits to be switched is kept: the
// table is written back entry by entry, not from sectors read before.
TEST_F(FatTools, WritesOfOthersBetweenStepsAreKept) {
  ZD_NEED_TOOLS("mkfs.fat", "mcopy", "mtype", "fsck.fat");
  fs::path image = dir / "floppy.img";
  ok(tool("mkfs.fat") + " -C " + testing::shellWord(image.string()) + " 1440");
  mcopy(image, pattern(3000, 1), "KV.DEF");
  auto device = openImage(image.string(), false);
  Volume volume = Volume::open(*device);
  Volume::Staged first = volume.stageFile({}, "KV.DEF", pattern(2000, 2), when);
  // Staging has already marked the first file's clusters in the FAT, so the other program
  // allocates around them. The next staging must in turn respect the slot and clusters taken here.
  mcopy(image, pattern(7000, 3), "OTHER.TXT");
  Volume::Staged second = volume.stageFile({}, "NEW.TXT", pattern(1000, 4), when);
  // All files are switched before any old chain is released, since a released chain can no longer
  // be returned to by switchBack.
  for (Volume::Staged* staged : {&first, &second}) volume.switchEntry(*staged);
  for (Volume::Staged* staged : {&first, &second}) volume.releaseOld(*staged);
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "OTHER.TXT"), pattern(7000, 3));
  EXPECT_EQ(mtype(image, "KV.DEF"), pattern(2000, 2));
  EXPECT_EQ(mtype(image, "NEW.TXT"), pattern(1000, 4));
}

// ---------------------------------------------------------------------------------------------
// The same name staged twice in one image, as a host directory would take it: one entry, the
// last content, the old chain freed once; and taken back, nothing of either.

TEST_F(FatTools, SameTargetTwiceLeavesOneEntry) {
  ZD_NEED_TOOLS("mkfs.fat", "mcopy", "mtype", "mdir", "fsck.fat");
  fs::path image = dir / "floppy.img";
  ok(tool("mkfs.fat") + " -C " + testing::shellWord(image.string()) + " 1440");
  mcopy(image, pattern(3000, 1), "KV.DEF");
  // Taking back comes first because both rounds use one image: the second round starts properly
  // only if the first left the old KV.DEF and no NEW.TXT.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "taken back");
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    std::vector<Volume::Staged> staged;
    staged.push_back(volume.stageFile({}, "KV.DEF", pattern(5000, 2), when));
    staged.push_back(volume.stageFile({}, "NEW.TXT", pattern(600, 3), when));
    // Differs from the first target only in case, so it is the same entry. Neither file has been
    // switched yet, which means the volume must recognise the target from what is staged and not
    // from the directory.
    staged.push_back(volume.stageFile({}, "kv.def", pattern(1500, 4), when));
    staged.push_back(volume.stageFile({}, "New.Txt", pattern(2600, 5), when));
    // Switched in the order of staging, so the later content wins: 1500 bytes for KV.DEF and 2600
    // for NEW.TXT.
    for (auto& one : staged) volume.switchEntry(one);
    if (commit) {
      for (auto& one : staged) volume.releaseOld(one);
    } else {
      for (auto& one : staged) volume.switchBack(one);
    }
    if (!commit) {
      EXPECT_EQ(mtype(image, "KV.DEF"), pattern(3000, 1));
      EXPECT_EQ(mtype(image, "NEW.TXT"), std::nullopt);
      EXPECT_EQ(fsckComplaints(image), "");
    }
  }
  // After the committed round this also covers the first two staged contents, 5000 and 600 bytes,
  // which were overtaken by later ones: their clusters have to be free again, or they would count
  // as lost.
  EXPECT_EQ(fsckComplaints(image), "");
  EXPECT_EQ(mtype(image, "KV.DEF"), pattern(1500, 4));
  EXPECT_EQ(mtype(image, "NEW.TXT"), pattern(2600, 5));
  EXPECT_EQ(test::mdirNames(image.string()), (std::vector<std::string>{"KV.DEF", "NEW.TXT"}));
}

// ---------------------------------------------------------------------------------------------
// Sizes round a cluster's, in each FAT width, to the volume's very last cluster; the reserved
// top bits of FAT32 entries; the date and time of a written file.

class FatLengths : public FatTools, public ::testing::WithParamInterface<Format> {};

TEST_P(FatLengths, EveryLengthRoundAClusterAndTheLastCluster) {
  ZD_NEED_TOOLS("mformat", "mkfs.fat", "mcopy", "mtype", "fsck.fat");
  fs::path image = format(GetParam());
  uint32_t cluster = 0;
  uint32_t count = 0;
  {
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    cluster = volume.clusterSize();
    count = volume.clusterCount();
  }
  if (GetParam().type == FatType::fat32) {
    // Reserved bits set in the entries of every free cluster must survive their use.
    auto bytes = testing::readBytes(image);
    // Read from the boot sector: reserved sectors at byte 14, sectors per FAT at 36 and bytes per
    // sector at 11, low byte first.
    uint32_t reserved = bytes[14] | bytes[15] << 8;
    uint32_t fatSectors = bytes[36] | bytes[37] << 8 | bytes[38] << 16;
    uint32_t perSector = bytes[11] | bytes[12] << 8;
    // Only the top four bits of a FAT32 entry are reserved; 0x50 in its highest byte sets two of
    // them and leaves the 28-bit value at 0, so the cluster still counts as free. Cluster 2 holds
    // the root and is left alone, and both copies get the same change so that they still agree.
    for (uint32_t copy = 0; copy < 2; ++copy)
      for (uint32_t c = 3; c < 40; ++c)
        bytes[(reserved + copy * fatSectors) * uint64_t{perSector} + c * 4 + 3] = 0x50;
    testing::writeBytes(image, bytes);
  }
  // In clusters these take 0, 1, 1, 1, 2 and 2, the 7 that the calculation of the free space below
  // counts on. Changing this list means changing that number.
  const std::vector<size_t> sizes{0, 1, cluster - 1, cluster, cluster + 1, 2 * cluster};
  {
    auto device = openImage(image.string(), false);
    Volume volume = Volume::open(*device);
    for (size_t i = 0; i < sizes.size(); ++i)
      volume.replaceFile("", "F" + std::to_string(i), pattern(sizes[i], unsigned(i)), when);
    // Everything else filled, then the last file takes the volume's last cluster: the files
    // above hold 7 clusters, the root of FAT32 one.
    uint64_t left = count - 7 - (GetParam().type == FatType::fat32 ? 1 : 0) - 1;
    volume.replaceFile("", "FILL.DAT", pattern(left * cluster, 7), when);
    // Cluster numbers start at 2, so the last of count clusters is count + 1. Treating count as
    // the highest number would lose the final cluster, and going one further would run off the
    // volume.
    Entry last = volume.replaceFile("", "LAST.DAT", pattern(cluster, 8), when);
    EXPECT_EQ(last.firstCluster, count + 1);
    EXPECT_EQ(failureOf([&] { volume.replaceFile("", "MORE.DAT", text("x"), when); }),
              code::diskFull);
    // The upper half is the date, (1991 - 1980) * 512 + 6 * 32 + 14 = 0x16CE, and the lower half
    // the time, 10 * 2048 + 30 * 32 + 21 = 0x53D5.
    EXPECT_EQ(volume.lookup("F3").dosDateTime, 0x16CE'53D5u);  // 14 June 1991, 10:30:42
  }
  EXPECT_EQ(fsckComplaints(image), "");
  for (size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(mtype(image, "F" + std::to_string(i)), pattern(sizes[i], unsigned(i))) << sizes[i];
  EXPECT_EQ(mtype(image, "LAST.DAT"), pattern(cluster, 8));
  if (GetParam().type == FatType::fat32) {
    auto bytes = testing::readBytes(image);
    uint32_t reserved = bytes[14] | bytes[15] << 8;
    uint32_t perSector = bytes[11] | bytes[12] << 8;
    // The lower half of this byte belongs to the cluster number and is 0xF at the end of a chain,
    // so it is masked out before the reserved bits are compared.
    for (uint32_t c = 3; c < 40; ++c)
      EXPECT_EQ(bytes[reserved * uint64_t{perSector} + c * 4 + 3] & 0xF0, 0x50) << c;
  }
}

// One small volume for each entry width, with a different cluster size where the options set it:
// 2048 bytes on FAT16 and 512 on FAT32. Small volumes matter because the test fills each one
// completely.
INSTANTIATE_TEST_SUITE_P(
    Widths, FatLengths,
    ::testing::Values(Format{"Fat12", "mkfs.fat", "720", FatType::fat12},
                      Format{"Fat16", "mkfs.fat", "-F 16 -s 4 16384", FatType::fat16},
                      Format{"Fat32", "mkfs.fat", "-F 32 -s 1 33792", FatType::fat32}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zd::fat
