// The cost of one look for other programs that hold an image open: a whole scan of the process
// table this user can see, finding no holder (the usual case, and the dearest: every descriptor
// of every process is looked at). Run it under callgrind for the instruction count:
//   valgrind --tool=callgrind build/bench/bench_image_holders --benchmark_filter=Scan
//     --benchmark_min_time=1x
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/image_file.h"
#include "host/process.h"

namespace {

void ScanProcessTable(benchmark::State& state) {
  char path[] = "/tmp/bench-holders-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  zd::host::OpenedImage opened = zd::host::openImageFile(path, true);
  ::close(fd);
  std::optional<zd::host::ListedImage> identity =
      opened.file ? opened.file->listed() : std::nullopt;
  if (!identity) {
    state.SkipWithError("no process table");
    return;
  }
  size_t holders = 0;
  for (auto _ : state) {
    holders = zd::host::holdersOf(*identity).value_or(std::vector<zd::host::ImageHolder>{}).size();
    benchmark::DoNotOptimize(holders);
  }
  state.counters["holders"] = static_cast<double>(holders);
  ::unlink(path);
}
BENCHMARK(ScanProcessTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
