/*
 * Checks that a drive on a disk image refuses with code 70, and a message naming the cause, while
 * another run holds the image's lock or another program has it open. The one test makes a real
 * floppy image, locks it through a second descriptor, then starts a process that keeps it open. It
 * ends with the start warnings for that same holder.
 */
#include "dos/image_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testsupport/fat_fixtures.h"
#include "testsupport/holder_process.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

class ImageDrives : public fat::testing::ImageTest {
 protected:
  fs::path floppy() {
    fs::path image = fs::canonical(dir) / "floppy.img";
    ok(tool("mformat") + " -C -i " + fat::testing::shellWord(image.string()) + " -f 1440 ::");
    return image;
  }

  // The reason of the failure f throws, with its code.
  template <class F>
  static std::pair<int, std::string> failureOf(F&& f) {
    try {
      f();
    } catch (const Failure& failure) {
      return {failure.code, failure.detail};
    }
    // Code 0 stands for no failure thrown.
    return {0, ""};
  }
};

TEST_F(ImageDrives, AnotherWriterOrHolderIsFailure70WithItsReason) {
  ZD_NEED_TOOLS("mformat");
  fs::path image = floppy();
  const StepPlace where{3100};

  // Another run's lock, never let go: the write waits its few seconds, then gives up.
  int other = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  // Start and length stay zero, which covers the file up to whatever its end is.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // Such a lock belongs to the open file description, so it conflicts with the drive's even within
  // this one process.
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);
  {
    ImageDrive drive('A', image.string(), false, where);
    auto [code, detail] = failureOf([&] { drive.claimForWriting(where); });
    EXPECT_EQ(code, 70);
    EXPECT_EQ(detail, "another run of zidoduva holds drive A: (image " + image.string() +
                          ") and is writing it; let it end, then run again");
  }
  ::close(other);

  // Another program holding it open: refused at the end, named.
  ImageDrive drive('B', image.string(), false, where);
  drive.claimForWriting(where);
  drive.startPlacing();
  // The drive's own descriptor on the image does not count as a holder.
  EXPECT_EQ(failureOf([&] { drive.refuseIfHeld(where); }).first, 0);
  test::HolderProcess holder(image);
  EXPECT_EQ(failureOf([&] { drive.refuseIfHeld(where); }).first, 0);  // looked at already
  drive.startPlacing();
  auto [code, detail] = failureOf([&] { drive.refuseIfHeld(where); });
  EXPECT_EQ(code, 70);
  EXPECT_EQ(detail, "drive B: (image " + image.string() + ") is open in sleep (process " +
                        std::to_string(holder.pid()) +
                        "): quit it, or unmount the drive in it first, then run again");
  std::vector<std::string> warnings = imagesHeldAtStart([&] {
    DriveMap drives;
    drives.drives['B' - 'A'] = image.string();
    drives.drives['C' - 'A'] = image.string();
    drives.readOnly['C' - 'A'] = true;  // never written: nothing to warn of
    return drives;
  }());
  ASSERT_EQ(warnings.size(), 1u);
  // Position 0 means the warning begins with this text; the advice after it is not compared.
  EXPECT_EQ(warnings[0].find("drive B: (image " + image.string() + ") is open in sleep (process " +
                             std::to_string(holder.pid()) + ")"),
            0u);
}

}  // namespace
}  // namespace zd
