#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zd::host {
namespace {

// An anonymous pipe whose two ends are streams of the C library, as standard input and output
// are when the program runs unattended.
struct Pipe {
  Pipe() {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    reader = _open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_BINARY);
    writer = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  }
  ~Pipe() {
    closeReader();
    closeWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeReader() {
    if (reader >= 0) _close(std::exchange(reader, -1));
  }
  void closeWriter() {
    if (writer >= 0) _close(std::exchange(writer, -1));
  }
  int reader = -1;
  int writer = -1;
};

std::string readAll(Stream stream) {
  std::string got;
  std::array<char, 64> buffer{};
  for (;;) {
    Transfer read = readSome(stream, buffer);
    EXPECT_EQ(read.error, 0);
    if (read.count == 0 || read.error != 0) return got;
    got.append(buffer.data(), read.count);
  }
}

// The keys and the transcript are bytes: CR, LF and 0x1A go through, and a closed writer is the
// end of the input, not an error.
TEST(WindowsStreams, APipeCarriesBytesAndItsEnd) {
  Pipe pipe;
  const std::string bytes("\r\n\x1a\n\rA\0B", 8);
  EXPECT_EQ(writeAll(Stream{pipe.writer}, bytes), 0);
  pipe.closeWriter();
  EXPECT_EQ(readAll(Stream{pipe.reader}), bytes);
  EXPECT_FALSE(isTerminal(Stream{pipe.reader}));
  EXPECT_FALSE(identityOf(Stream{pipe.reader}));
}

TEST(WindowsStreams, AReaderGoneIsAWriteError) {
  Pipe pipe;
  pipe.closeReader();
  EXPECT_EQ(writeAll(Stream{pipe.writer}, "transcript\n"), EPIPE);
}

TEST(WindowsStreams, SignalsHaveTheirPosixNumbersAndNames) {
  EXPECT_EQ(handledSignals(), (std::vector<int>{1, 2, 15}));
  EXPECT_EQ(signalName(1), "SIGHUP");
  EXPECT_EQ(signalName(2), "SIGINT");
  EXPECT_EQ(signalName(15), "SIGTERM");
  EXPECT_EQ(signalName(99), "signal 99");
}

TEST(WindowsClock, TheLocalTimeIsADate) {
  LocalTime now = localTimeNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
}

}  // namespace
}  // namespace zd::host
