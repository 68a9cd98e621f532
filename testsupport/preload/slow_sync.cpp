// Loaded into the built program with LD_PRELOAD by tests that need two runs to overlap: every
// fsync and fdatasync first waits ZIDODUVA_TEST_SYNC_DELAY_MS milliseconds, so that the
// stretches in which a run writes an image last long enough for another run to meet them. The
// program itself carries no such seam.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void waitTheDelay() {
  const char* text = std::getenv("ZIDODUVA_TEST_SYNC_DELAY_MS");
  long milliseconds = text != nullptr ? std::atol(text) : 0;
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

template <class Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  waitTheDelay();
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  waitTheDelay();
  return real(fd);
}
