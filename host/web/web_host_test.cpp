// The web host as the page uses it: images only in the page's folder of the in-memory file
// system, read and changed in place, never grown; no host folders and no other files; no process
// table, no signals, the browser's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/files.h"
#include "host/image_file.h"
#include "host/process.h"
#include "host/web/page_images.h"
#include "testsupport/temp_dir.h"

namespace zd::host {
namespace {

namespace fs = std::filesystem;

// A page image of the bytes given, removed again when the test ends.
class PageImage {
 public:
  // The folder comes first because an ofstream creates files, not directories. The stream is a
  // temporary, closed at the end of its statement, so the bytes are in the file before a test
  // opens it.
  PageImage(char drive, const std::string& bytes) : path_(web::pageImagePath(drive)) {
    fs::create_directories(std::string(web::pageImageFolder));
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~PageImage() { fs::remove(path_); }
  // A copy would remove the same file a second time, and possibly while the other object still
  // needs it.
  PageImage(const PageImage&) = delete;
  PageImage& operator=(const PageImage&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(WebHost, OnlyThePageImagesAreFiles) {
  // A file elsewhere in the in-memory file system is not one of the page's images.
  test::TempDir temp("web-host");
  // It has the name ending and size of an image, so its folder is the only reason left to refuse
  // it.
  const fs::path elsewhere = temp.write("disk.img", std::string(512, 'x'));
  EXPECT_EQ(openImageFile(elsewhere.string(), false).error, ENOENT);
  PageImage image('A', std::string(512, 'x'));
  // "sub" has to exist: its name alone passes namesPageImage, and it is refused only because stat
  // finds a directory.
  fs::create_directories(std::string(web::pageImageFolder) + "sub");
  // Each path fails for its own reason: the bare folder has an empty name, "sub" is no regular
  // file, "sub/../A.img" holds a slash though it leads to the real image, B was never made, and
  // the last one hides a NUL after a valid name.
  for (const std::string& path :
       {std::string(web::pageImageFolder), std::string(web::pageImageFolder) + "sub",
        std::string(web::pageImageFolder) + "sub/../A.img", web::pageImagePath('B'),
        std::string("/drives/A.img") + '\0' + "x"}) {
    OpenedImage opened = openImageFile(path, false);
    EXPECT_EQ(opened.file, nullptr) << path;
    EXPECT_EQ(opened.error, ENOENT) << path;
  }
  // The folder is shared by the tests in this process, so the extra directory is taken away again.
  fs::remove(std::string(web::pageImageFolder) + "sub");
  // The image itself opens, which shows that the refusals above came from the paths and not from a
  // missing A.img.
  EXPECT_NE(openImageFile(image.path(), false).file, nullptr);
}

// The drive map's paths, as the path classifier and the key record look at them.
TEST(WebHost, NoFoldersAndNoFilesButThePageImages) {
  test::TempDir temp("web-host");
  const fs::path elsewhere = temp.write("KV.DEF", "x");
  PageImage image('B', std::string(512, 'x'));

  FileInfo info;
  ASSERT_EQ(infoOfPath(image.path(), info), 0);
  EXPECT_EQ(info.kind, FileKind::regular);
  EXPECT_EQ(info.size, 512u);
  EXPECT_EQ(kindOfPath(image.path()), PathKind::regularFile);
  OpenedImage opened = openImageFile(image.path(), true);
  ASSERT_NE(opened.file, nullptr);
  // Three separate calls work out the identity: by path in the config layer, by path in the file
  // layer, and from the open image. They must agree, or one file would look like two when
  // identities are compared.
  EXPECT_EQ(identityOfPath(image.path()), opened.file->identity());
  EXPECT_EQ(info.identity, opened.file->identity());

  for (const std::string& path : {temp.path().string(), elsewhere.string(),
                                  std::string(web::pageImageFolder), web::pageImagePath('C')}) {
    // Cleared so that the ENOENT checked below comes from this call and not from an earlier one.
    errno = 0;
    EXPECT_EQ(infoOfPath(path, info), -1) << path;
    EXPECT_EQ(errno, ENOENT) << path;
    EXPECT_EQ(kindOfPath(path), PathKind::missing) << path;
    EXPECT_EQ(identityOfPath(path), std::nullopt) << path;
    errno = 0;
    EXPECT_FALSE(openDirectory(path)) << path;
    EXPECT_EQ(errno, ENOENT) << path;
  }
  EXPECT_EQ(readSmallFile(elsewhere.string(), 100).outcome, ReadText::Outcome::failed);
  EXPECT_EQ(openRecordFile((temp / "keys").string()).file, nullptr);
  // Asking for a record file must not leave one behind, not even an empty one.
  EXPECT_FALSE(fs::exists(temp / "keys"));
}

TEST(WebHost, AnImageIsReadAndChangedInPlaceAndNeverGrows) {
  std::string bytes(1024, '\0');
  // Neighbouring bytes differ, so a read that is off by one shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  PageImage image('C', bytes);
  OpenedImage opened = openImageFile(image.path(), false);
  ASSERT_NE(opened.file, nullptr) << opened.error;
  ImageFile& file = *opened.file;
  EXPECT_TRUE(file.writable());
  EXPECT_EQ(file.size(), 1024u);
  EXPECT_TRUE(file.lockForWriting(std::chrono::milliseconds(0)));
  EXPECT_EQ(file.listed(), std::nullopt);

  std::vector<uint8_t> sector(512);
  ASSERT_EQ(file.readAt(512, sector), 0);
  // Byte 1 of the sector is byte 513 of the image: 513 * 7 = 3591, which is 7 in eight bits.
  EXPECT_EQ(sector[1], static_cast<uint8_t>(513 * 7));
  const std::vector<uint8_t> written(512, 0xE5);
  ASSERT_EQ(file.writeAt(512, written), 0);
  EXPECT_EQ(file.sync(), 0);
  ASSERT_EQ(file.readAt(512, sector), 0);
  EXPECT_EQ(sector, written);

  // Past the end: nothing read or written, and the image keeps its size.
  EXPECT_EQ(file.readAt(1000, sector), reachedEnd);
  // The start lies inside the image but only 24 bytes follow it, so all 512 are refused before the
  // first is written.
  EXPECT_EQ(file.writeAt(1000, written), reachedEnd);
  // Offset plus length would wrap round to 501 and seem to fit in 1024. The write is refused
  // because the offset is compared with the size by itself first.
  EXPECT_EQ(file.writeAt(UINT64_MAX - 10, written), reachedEnd);
  EXPECT_EQ(fs::file_size(image.path()), 1024u);
  // Read through the path while the image is still open, which shows that the writes reached the
  // file itself.
  const std::string now = test::readWhole(image.path());
  EXPECT_EQ(now.substr(0, 512), bytes.substr(0, 512));
  EXPECT_EQ(now.substr(512), std::string(512, '\xE5'));
}

TEST(WebHost, AnImageOpenedToReadOnlyIsNotWritable) {
  PageImage image('A', std::string(512, 'x'));
  OpenedImage opened = openImageFile(image.path(), true);
  ASSERT_NE(opened.file, nullptr);
  // The request for read-only decides this by itself, whatever permissions the file has.
  EXPECT_FALSE(opened.file->writable());
}

TEST(WebHost, NoProcessTableAndNoSignals) {
  PageImage image('A', std::string(512, 'x'));
  EXPECT_EQ(listedImageAt(image.path()), std::nullopt);
  std::optional<std::vector<ImageHolder>> holders = holdersOf(ListedImage{image.path(), {}});
  // An empty list says that nobody holds the image, which differs from no answer at all. The test
  // stops here without a list, since the next line looks inside it.
  ASSERT_TRUE(holders);
  EXPECT_TRUE(holders->empty());
  EXPECT_TRUE(handledSignals().empty());
  EXPECT_FALSE(isTerminal(standardInput));
  // The buffer has room, so a count of 0 can only mean that there was no input.
  std::vector<char> buffer(16);
  Transfer read = readSome(standardInput, buffer);
  EXPECT_EQ(read.count, 0u);
  EXPECT_EQ(read.error, 0);
}

TEST(WebHost, TheClockIsTheLocalTimeOfDay) {
  // Clock readings on both sides bracket the one under test.
  std::time_t before = std::time(nullptr);
  LocalTime now = localTimeNow();
  std::time_t after = std::time(nullptr);
  std::tm fields{};
  // tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  // Lets mktime work out whether summer time applies; a fixed value could shift the result by an
  // hour.
  fields.tm_isdst = -1;
  std::time_t seen = std::mktime(&fields);
  // One second of slack on each side, as LocalTime holds whole seconds and comes from another
  // clock call.
  EXPECT_GE(seen, before - 1);
  EXPECT_LE(seen, after + 1);
}

}  // namespace
}  // namespace zd::host
