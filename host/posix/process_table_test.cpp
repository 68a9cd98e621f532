/*
 * Runs the process-table scan against the live table, with a helper process keeping a file open
 * while the test asks who holds the image. The fixture makes fresh files for each test and turns a
 * path into the listed text and identity that the scan compares. The cases cover a holder found,
 * no holder, and no table to read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/image_file.h"
#include "host/process.h"
#include "testsupport/holder_process.h"
#include "testsupport/temp_dir.h"

namespace zd::host {
namespace {

namespace fs = std::filesystem;

class ImageHolders : public ::testing::Test {
 protected:
  void SetUp() override {
    image = dir.write("disk.img", std::string(4096, 'x'));
    // Same size and bytes as the image, so only path and identity tell the two apart.
    other = dir.write("other.img", std::string(4096, 'x'));
  }

  // The image as the run that opened it sees it.
  ListedImage opened(const fs::path& path) {
    OpenedImage file = openImageFile(path.string(), false);
    EXPECT_TRUE(file.file);
    std::optional<ListedImage> identity = file.file ? file.file->listed() : std::nullopt;
    EXPECT_TRUE(identity);
    // ASSERT macros need a void function, so a failure is recorded above and an empty image goes
    // back.
    return identity.value_or(ListedImage{});
  }

  test::TempDir dir{"holders"};
  fs::path image, other;
};

TEST_F(ImageHolders, AnotherProcessHoldingTheImageIsNamed) {
  test::HolderProcess holder(image);
  std::optional<std::vector<ImageHolder>> found = holdersOf(opened(image));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].pid, holder.pid());
  EXPECT_EQ((*found)[0].program, "sleep");
  EXPECT_EQ(describeHolders(*found), "sleep (process " + std::to_string(holder.pid()) + ")");

  // Named through a link, the image is the same file; the look at the start finds it too.
  fs::create_symlink(image, dir / "link.img");
  // The link is resolved to its canonical path here; the text "link.img" would match no
  // descriptor.
  std::optional<ListedImage> atStart = listedImageAt((dir / "link.img").string());
  ASSERT_TRUE(atStart);
  EXPECT_EQ(holdersOf(*atStart)->size(), 1u);
}

TEST_F(ImageHolders, NoOneElseHoldingItIsNoHolder) {
  struct Case {
    const char* what;
    bool replaced;  // the image's path now names a new file, the holder the old one
  } cases[] = {{"another file held, this process holding the image", false},
               {"the held file replaced under its name", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::HolderProcess holder(c.replaced ? image : other);
    if (c.replaced) {
      dir.write("new.img", std::string(4096, 'y'));
      fs::rename(dir / "new.img", image);
    }
    // opened() closes its file before the scan starts, so this one keeps the image held by this
    // process meanwhile.
    OpenedImage own = openImageFile(image.string(), true);
    std::optional<std::vector<ImageHolder>> found = holdersOf(opened(image));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty()) << describeHolders(*found);
  }
}

TEST_F(ImageHolders, AHostWithoutAProcessTableIsSaidSo) {
  ListedImage identity = opened(image);
  EXPECT_FALSE(holdersOf(identity, (dir / "none").string()));
  // This folder opens but has no numbered entry, which gives nullopt, not an empty list.
  EXPECT_FALSE(holdersOf(identity, dir.folder("empty").string()));
}

}  // namespace
}  // namespace zd::host
