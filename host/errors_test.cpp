/*
 * Checks failureCodeOf against a table of errno values and literal failure numbers, with EIO and
 * EINVAL exercising its default branch.
 */
#include "host/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace zd::host {
namespace {

TEST(FailureCodeOf, HostErrorsMapOntoFailureCodes) {
  struct Case {
    int error, failure;
  };
  std::vector<Case> cases{{ENOENT, 53}, {EXDEV, 53},  {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},
                          {EROFS, 70},  {ENOSPC, 61}, {EFBIG, 61},   {EMFILE, 67}, {ENFILE, 67},
                          {ELOOP, 75},  {EISDIR, 75}, {EIO, 57},     {EINVAL, 57}};
#ifdef EDQUOT  // a quota Windows does not report this way
  cases.push_back({EDQUOT, 61});
#endif
  // The errno is printed because a mismatch does not stop the loop, and the line number is the
  // same for every row.
  for (const Case& c : cases) EXPECT_EQ(failureCodeOf(c.error), c.failure) << c.error;
}

}  // namespace
}  // namespace zd::host
