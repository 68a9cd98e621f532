// What the disk-image layer costs on a 2 GiB FAT32 image made by mkfs.fat: finding a file and
// reading its 10000 bytes, and replacing it (three syncs each). The counters show the bytes it
// reads per operation, which stay near the size of the file however large the FAT is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/block_device.h"
#include "fat/volume.h"
#include "testsupport/devices.h"

namespace {

namespace fs = std::filesystem;

struct Image {
  fs::path path;
  bool made = false;

  Image() {
    path = fs::temp_directory_path() / ("zd-bench-fat-" + std::to_string(::getpid()) + ".img");
    std::string command = "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -F 32 -C '" + path.string() +
                          "' 2097152 >/dev/null 2>&1";
    made = std::system(command.c_str()) == 0;
    if (!made) return;
    auto device = zd::fat::openImage(path.string(), false);
    zd::fat::Volume volume = zd::fat::Volume::open(*device);
    volume.replaceFile("\\", "KV.DEF", std::vector<uint8_t>(10000, 'k'), 0);
  }
  ~Image() { fs::remove(path); }
};

Image& image() {
  static Image made;
  return made;
}

void lookupAndRead(benchmark::State& state) {
  if (!image().made) {
    state.SkipWithError("mkfs.fat is missing");
    return;
  }
  auto file = zd::fat::openImage(image().path.string(), true);
  zd::fat::CountingDevice device(*file);
  for (auto _ : state) {
    zd::fat::Volume volume = zd::fat::Volume::open(device);
    benchmark::DoNotOptimize(volume.readFile("\\KV.DEF"));
  }
  state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(device.bytesRead()),
                                                    benchmark::Counter::kAvgIterations);
}

void replace(benchmark::State& state) {
  if (!image().made) {
    state.SkipWithError("mkfs.fat is missing");
    return;
  }
  auto file = zd::fat::openImage(image().path.string(), false);
  zd::fat::CountingDevice device(*file);
  std::vector<uint8_t> content(10000, 'r');
  for (auto _ : state) {
    zd::fat::Volume volume = zd::fat::Volume::open(device);
    volume.replaceFile("\\", "KV.DEF", content, 0);
  }
  state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(device.bytesRead()),
                                                    benchmark::Counter::kAvgIterations);
  state.counters["writes"] =
      benchmark::Counter(static_cast<double>(device.writes()), benchmark::Counter::kAvgIterations);
}

BENCHMARK(lookupAndRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(replace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
