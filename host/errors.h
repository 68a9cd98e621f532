#pragma once
// The one table from a host errno to the program's failure code, for host directories and image
// files alike, so that the same host trouble reads the same whatever kind of drive met it.

namespace zd::host {

// No such file 53, no such directory or a path through a file 76, permission denied or a
// read-only file system 70, disk full or file too large 61, too many open files 67, too many
// symbolic links or a directory where a file is needed 75, anything else 57.
int failureCodeOf(int error);

}  // namespace zd::host
