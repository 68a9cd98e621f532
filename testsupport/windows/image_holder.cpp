// Holds a file open for writing, sharing only reads, as an emulator holds a mounted disk image,
// until its standard input ends: "held" on standard output says it has it.
// Usage: image_holder.exe FILE

#include <cstdio>
#include <string>

#include "host/image_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  zd::host::OpenedImage held = zd::host::openImageFile(argv[1], false);
  if (!held.file || !held.file->writable()) {
    std::fprintf(stderr, "image_holder: cannot hold %s (errno %d)\n", argv[1], held.error);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
