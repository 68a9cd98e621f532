#pragma once
// The host file operations of the file layer, all behind one seam so that tests can make any of
// them fail. Each returns what its POSIX call returns (-1 with errno set on failure).
//
// The fault plan (test only) makes the n-th operation after planFault, counting from 1 and
// optionally only operations of one kind, fail with a chosen errno. When no plan is set the seam
// costs one check of a global flag per operation.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zd::host {

enum class Operation { create, open, read, write, close, fsync, rename, remove, stat, list, chmod };

// A new file opened for writing; fails with EEXIST when the name is taken.
int createExclusive(const std::string& path, mode_t mode);
// An existing file opened for reading without blocking (a FIFO or device never waits).
int openForReading(const std::string& path);
ssize_t readSome(int fd, void* data, size_t size);
ssize_t writeSome(int fd, const void* data, size_t size);
int closeFile(int fd);
int syncFile(int fd);
int setMode(int fd, mode_t mode);
int renameEntry(const std::string& from, const std::string& to);
int removeEntry(const std::string& path);
int statPath(const std::string& path, struct stat& info);   // follows links
int lstatPath(const std::string& path, struct stat& info);  // the entry itself
int statFile(int fd, struct stat& info);
// The names in a directory, without "." and "..", in byte order.
int listDirectory(const std::string& path, std::vector<std::string>& names);

namespace testing {

// From now on the n-th counted operation (from 1) fails with the errno given, or with
// persistent every counted one from the n-th on. With a kind only operations of that kind count.
void planFault(long failAt, int error, std::optional<Operation> kind = std::nullopt,
               bool persistent = false);
// Counts operations without failing any.
void countOperations(std::optional<Operation> kind = std::nullopt);
void clearFault();
// Operations counted under the current plan so far.
long operationsCounted();
// The kind of the operation that was made to fail, nullopt while none has.
std::optional<Operation> failedOperation();

}  // namespace testing
}  // namespace zd::host
