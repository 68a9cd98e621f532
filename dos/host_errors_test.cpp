#include "dos/host_errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "dos/block_device.h"
#include "dos/fat_test_support.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

class ImageHostErrors : public fat::testing::ImageTest {};

// An image file meets the host's errors through the same table as a host directory does.
TEST_F(ImageHostErrors, ReadAsTheTableHasThem) {
  fs::path image = dir / "disk.img";
  fat::testing::writeBytes(image, fat::testing::pattern(4096, 6));
  fs::create_symlink("loop2.img", dir / "loop1.img");
  fs::create_symlink("loop1.img", dir / "loop2.img");
  using fat::testing::failureOf;
  EXPECT_EQ(failureOf([&] { fat::openImage((dir / "loop1.img").string(), false); }),
            code::pathAccess);
  EXPECT_EQ(failureOf([&] { fat::openImage((image / "x").string(), false); }), code::pathNotFound);

  // Out of descriptors: every one up to the limit taken, then the image asked for.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
  int failure = failureOf([&] { fat::openImage(image.string(), false); });
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure, code::tooManyFiles);
}

}  // namespace
}  // namespace zd
