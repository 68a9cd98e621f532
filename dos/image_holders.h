#pragma once
// Which other processes hold an image file open: an emulator that mounted it takes no lock, and
// its cached view of the disk would undo what a run writes into it.
//
// The scan reads the host's process table (on Linux /proc/PID/fd), as far as this user can see
// it, and passes over this process. It compares the text of each descriptor's link with the
// image's first and asks the kernel for the device and inode of candidates only, so that a file
// on a dead network mount held by some other process cannot make the scan wait.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {

struct ImageHolder {
  pid_t pid = 0;
  std::string program;  // the name the process table gives it
};

// The image as the scan looks for it: the path text a process table shows for it, and its
// device and inode.
struct ImageIdentity {
  std::string linkText;
  dev_t device = 0;
  ino_t inode = 0;
};

// The identity of the file open on fd, taken from the descriptor (never from the path again).
// nullopt where the host has no process table to tell its link text.
std::optional<ImageIdentity> identityOfOpenImage(int fd);
// The identity of an image not yet opened, for the look at the start; nullopt when the path
// is no regular file.
std::optional<ImageIdentity> identityOfImagePath(const std::string& path);

// The processes that hold the image open, this one and other runs of this very program (the
// write lock keeps those apart) left out, in the order of the table;
// nullopt where the host has no process table to read. The process table's root is a parameter
// so that a test can give a table of its own.
std::optional<std::vector<ImageHolder>> holdersOf(const ImageIdentity& image,
                                                  const std::string& processTable = "/proc");

// "dosbox (process 4711)", several joined by ", ".
std::string describeHolders(const std::vector<ImageHolder>& holders);

}  // namespace zd
