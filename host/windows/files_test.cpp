/*
 * Runs the host's directory, file and disk image functions against real files in a temporary
 * folder. The fixture opens one folder as the drive; its tests create, link, rename and remove
 * entries beneath that handle and read results back by name. Refusals are judged by the return
 * value and often by errno too, which several tests clear beforehand so that a stale value cannot
 * pass for the answer. The image tests do without the fixture and open their images by full path.
 */
#include "host/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/image_file.h"
#include "host/windows/native.h"
#include "testsupport/patterns.h"
#include "testsupport/temp_dir.h"

namespace zd::host {
namespace {

namespace fs = std::filesystem;

// Members are destroyed in reverse order, so dir goes before the temporary folder it points into;
// an open directory handle can keep Windows from deleting a folder.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    drive = temp.folder("drive");
    dir = openDirectory(drive.string());
    ASSERT_TRUE(dir) << errno;
  }

  // Reads until readSome gives zero or less, so a read error yields a short string that the
  // caller's comparison catches. A failed open is recorded with EXPECT, as ASSERT cannot be used
  // in a function that returns a value.
  std::string readBack(const std::string& name) {
    Handle file = openBeneath(dir, name, OpenFor::reading);
    EXPECT_TRUE(file) << name << ": errno " << errno;
    std::string bytes;
    char buffer[4096];
    for (std::ptrdiff_t got; file && (got = readSome(file, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
  }

  std::set<std::string> names() {
    std::set<std::string> found;
    scanDirectory(dir, [&](std::string_view name) {
      found.emplace(name);
      return true;
    });
    return found;
  }

  test::TempDir temp{"winfiles"};
  fs::path drive;
  Handle dir;
};

// Text mode would add a CR before each LF and stop reading at 0x1A.
TEST_F(WindowsFiles, BytesGoThroughAsTheyAre) {
  // The hex escape is split from the B after it, which would otherwise be read as another hex
  // digit, and the explicit length carries the string past its embedded NUL. The last entry asks
  // for far more than readBack's 4096-byte buffer holds.
  const std::vector<std::string> contents{"\x1a",
                                          "\n",
                                          "\r",
                                          "\r\n",
                                          std::string("A\x1a"
                                                      "B\r\nC\nD\0E\r",
                                                      10),
                                          "line\n\x1a\x1a",
                                          test::patterned(70000, 'b')};
  for (size_t index = 0; index < contents.size(); ++index) {
    const std::string name = "FILE" + std::to_string(index) + ".BIN";
    Handle file = createExclusive(dir, name, 0666);
    ASSERT_TRUE(file) << errno;
    const std::string& bytes = contents[index];
    // A write may take fewer bytes than offered, so the loop goes on from done. The assertion
    // protects the loop too: a zero would repeat it forever and a negative count would wrap in the
    // cast.
    for (size_t done = 0; done < bytes.size();) {
      std::ptrdiff_t put = writeSome(file, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(put, 0);
      done += static_cast<size_t>(put);
    }
    ASSERT_EQ(sync(file), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(readBack(name), bytes) << index;
    FileInfo info;
    ASSERT_EQ(infoBeneath(dir, name, info), 0);
    EXPECT_EQ(info.size, bytes.size()) << index;
    EXPECT_EQ(fs::file_size(drive / name), bytes.size()) << index;
  }
}

TEST_F(WindowsFiles, EachFileHasAnIdentityOfItsOwnAndALinkSharesIt) {
  temp.write("drive/ONE.TXT", "1");
  temp.write("drive/TWO.TXT", "2");
  ASSERT_EQ(linkEntry(dir, "ONE.TXT", "SAME.TXT"), 0) << errno;
  FileInfo one, two, same, folder;
  ASSERT_EQ(infoBeneath(dir, "ONE.TXT", one), 0);
  ASSERT_EQ(infoBeneath(dir, "TWO.TXT", two), 0);
  ASSERT_EQ(infoBeneath(dir, "SAME.TXT", same), 0);
  ASSERT_EQ(infoOfFile(dir, folder), 0);
  EXPECT_NE(one.identity, two.identity);
  EXPECT_EQ(one.identity, same.identity);
  EXPECT_NE(one.identity.file, 0u);
  EXPECT_EQ(one.kind, FileKind::regular);
  EXPECT_EQ(folder.kind, FileKind::directory);
}

// A name the system would take for a device, a stream, a second folder level or another
// spelling is never handed to it; names that only look alike are ordinary files.
TEST_F(WindowsFiles, DeviceNamesAndRewrittenNamesAreNeverOpened) {
  // Case, an extension and spaces before the dot do not disguise a device: plainEntryName cuts
  // "CON .TXT" at the dot, trims it to CON and turns it down.
  for (const std::string name :
       {"CON", "nul", "Aux", "PRN.DEF", "com1", "COM9.TXT", "LPT1", "lpt9.kv", "CON .TXT", "CONIN$",
        "KV.DEF:hidden", "A\\B", "TRAIL.", "TRAIL ", "WILD*", "Q?"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_FALSE(openBeneath(dir, name, OpenFor::reading));
    EXPECT_EQ(errno, ENOENT);
    FileInfo info;
    EXPECT_EQ(infoBeneath(dir, "SUB/../" + name, info), -1);
    EXPECT_FALSE(createExclusive(dir, name, 0666));
    EXPECT_NE(makeDirectory(dir, name), 0);
  }
  EXPECT_EQ(names(), std::set<std::string>{});
  // COM10 is five characters long, COM0 has a digit outside 1 to 9, LPT lacks a digit, and the
  // other stems merely begin with a device word.
  for (const std::string name : {"CONFIG.SYS", "COM10", "NULL.DEF", "LPT", "AUXI.KV", "COM0"}) {
    EXPECT_TRUE(createExclusive(dir, name, 0666)) << name;
    EXPECT_TRUE(openBeneath(dir, name, OpenFor::reading)) << name;
  }
}

// What a link names can change under the run, so no link is followed beneath a drive: a
// junction or a symbolic link counts as missing there, wherever it leads.
TEST_F(WindowsFiles, LinksOutOfTheDriveCountAsMissing) {
  temp.write("outside/SECRET.TXT", "secret");
  const std::wstring outside = windows::wide((temp.path() / "outside").string());
  const std::wstring folderLink = windows::wide((drive / "OUT").string());
  const std::wstring fileLink = windows::wide((drive / "S.TXT").string());
  constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(folderLink.c_str(), outside.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged) ||
      !CreateSymbolicLinkW(fileLink.c_str(), (outside + L"\\SECRET.TXT").c_str(), unprivileged))
    GTEST_SKIP() << "this host cannot make symbolic links (error " << GetLastError() << ")";
  // The links must lead somewhere for the test to mean anything.
  FileInfo followed;
  // infoOfPath goes through links, where infoBeneath must refuse them. Success here shows that the
  // refusals below come from the links and not from missing targets.
  if (infoOfPath((drive / "OUT" / "SECRET.TXT").string(), followed) != 0 ||
      infoOfPath((drive / "S.TXT").string(), followed) != 0)
    GTEST_SKIP() << "this host made symbolic links that lead nowhere";
  for (const std::string name : {"OUT/SECRET.TXT", "S.TXT", "OUT"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_FALSE(openBeneath(dir, name, OpenFor::reading));
    EXPECT_EQ(errno, EXDEV);
    FileInfo info;
    EXPECT_EQ(infoBeneath(dir, name, info), -1);
  }
  EXPECT_FALSE(openBeneath(dir, "OUT", OpenFor::directory));
}

TEST_F(WindowsFiles, ANameNeverClimbsAboveItsDrive) {
  temp.write("ABOVE.TXT", "above");
  temp.write("drive/SUB/IN.TXT", "in");
  errno = 0;
  EXPECT_FALSE(openBeneath(dir, "../ABOVE.TXT", OpenFor::reading));
  EXPECT_EQ(errno, EXDEV);
  // The depth goes to 1 at SUB, back to 0, then above the drive. The path after it falls back no
  // further than 0, so it must open.
  EXPECT_FALSE(openBeneath(dir, "SUB/../../ABOVE.TXT", OpenFor::reading));
  EXPECT_EQ(readBack("SUB/../SUB/IN.TXT"), "in");
}

// The old name is gone only once the new one stands, and renaming onto a taken name waits to
// be asked.
TEST_F(WindowsFiles, RenamesReplaceOnlyWhenAsked) {
  temp.write("drive/OLD.DEF", "old");
  temp.write("drive/NEW.TMP", "new");
  errno = 0;
  EXPECT_EQ(renameToNewEntry(dir, "NEW.TMP", "OLD.DEF"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(exchangeEntries(dir, "NEW.TMP", "OLD.DEF"), -1);
  EXPECT_EQ(errno, EINVAL);
  // A second name for the old file keeps its bytes reachable. Reading "old" from it after the
  // rename shows that the replacement moved a name and did not overwrite the old file's contents.
  EXPECT_EQ(linkEntry(dir, "OLD.DEF", "OLD.KEEP"), 0);
  EXPECT_EQ(renameEntry(dir, "NEW.TMP", "OLD.DEF"), 0) << errno;
  EXPECT_EQ(readBack("OLD.DEF"), "new");
  EXPECT_EQ(readBack("OLD.KEEP"), "old");
  EXPECT_EQ(removeEntry(dir, "OLD.KEEP"), 0);
  EXPECT_EQ(names(), std::set<std::string>{"OLD.DEF"});
}

TEST_F(WindowsFiles, ReadOnlyFilesKeepTheirModeAndCanBeRemoved) {
  Handle file = createExclusive(dir, "RO.DEF", 0666);
  ASSERT_TRUE(file);
  ASSERT_EQ(setMode(file, 0444), 0) << errno;
  FileInfo info;
  ASSERT_EQ(infoOfFile(file, info), 0);
  EXPECT_EQ(info.mode & 0222, 0u);
  file.close();
  // DeleteFileW refuses a file that has the read-only attribute, so removeEntry needs more than a
  // plain delete here.
  EXPECT_EQ(removeEntry(dir, "RO.DEF"), 0) << errno;
}

// Offsets past 4 GiB, in a sparse file: a 32-bit offset would wrap onto the boot sector.
TEST(WindowsImageFile, ReadsAndWritesPastFourGibibytes) {
  test::TempDir temp{"winimage"};
  const fs::path path = temp / "big.img";
  constexpr uint64_t size = (5ull << 30) + 4096;
  {
    HANDLE made = CreateFileW(windows::wide(path.string()).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(made, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(made, end, nullptr, FILE_BEGIN) && SetEndOfFile(made));
    // This handle was opened with no sharing at all, so openImageFile would fail with a sharing
    // violation while it stayed open.
    CloseHandle(made);
  }
  OpenedImage opened = openImageFile(path.string(), false);
  ASSERT_TRUE(opened.file) << opened.error;
  EXPECT_EQ(opened.file->size(), size);
  EXPECT_TRUE(opened.file->writable());
  std::vector<uint8_t> sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint64_t distant = size - 1024;
  ASSERT_EQ(opened.file->writeAt(distant, sector), 0);
  std::vector<uint8_t> back(512), start(512);
  ASSERT_EQ(opened.file->readAt(distant, back), 0);
  // The sector went to 5 GiB + 3072. Cut to 32 bits, that offset would be 1 GiB + 3072, so zeros
  // must still be found there.
  ASSERT_EQ(opened.file->readAt(distant - (4ull << 30), start), 0);
  EXPECT_EQ(back, sector);
  EXPECT_EQ(start, std::vector<uint8_t>(512, 0));
  std::vector<uint8_t> beyond(2048);
  // Half of the 2048 bytes exist. A read that runs out partway reports reachedEnd and not a short
  // success.
  EXPECT_EQ(opened.file->readAt(size - 1024, beyond), reachedEnd);
}

// An image open for writing keeps other writers out; a reader may still look.
TEST(WindowsImageFile, AWriterKeepsOtherWritersOut) {
  test::TempDir temp{"winimage"};
  const fs::path path = temp.write("disk.img", std::string(4096, '\0'));
  OpenedImage writer = openImageFile(path.string(), false);
  ASSERT_TRUE(writer.file) << writer.error;
  OpenedImage second = openImageFile(path.string(), false);
  EXPECT_FALSE(second.file);
  EXPECT_EQ(second.error, EBUSY);
  OpenedImage reader = openImageFile(path.string(), true);
  ASSERT_TRUE(reader.file) << reader.error;
  EXPECT_FALSE(reader.file->writable());
  EXPECT_EQ(reader.file->identity(), writer.file->identity());
  // Destroying the writer closes its handle and with it the claim on writing. The reader, still
  // open, shares writes, so it does not stand in the way of a new writer.
  writer.file.reset();
  EXPECT_TRUE(openImageFile(path.string(), false).file);
}

}  // namespace
}  // namespace zd::host
