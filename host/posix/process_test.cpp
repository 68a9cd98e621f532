#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace zd::host {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int end) {
    if (ends[end] >= 0) ::close(ends[end]);
    ends[end] = -1;
  }
  Stream reader() const { return Stream{ends[0]}; }
  Stream writer() const { return Stream{ends[1]}; }
  int ends[2] = {-1, -1};
};

// A non-blocking input is waited on, never spun on, and its end reads as 0 bytes.
TEST(HostStreams, ANonBlockingInputIsWaitedForUntilItsEnd) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.ends[0], F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(writeAll(pipe.writer(), "keys"), 0);
    pipe.closeEnd(1);
  });
  char bytes[16];
  std::string read;
  for (;;) {
    Transfer got = readSome(pipe.reader(), bytes);
    ASSERT_EQ(got.error, 0);
    if (got.count == 0) break;
    read.append(bytes, got.count);
  }
  writer.join();
  EXPECT_EQ(read, "keys");
}

// More than a pipe holds goes through whole once the reader drains it, even to a non-blocking
// output; a reader that went away is an error, not the end of the process.
TEST(HostStreams, WriteAllWaitsForTheReaderAndReportsOneGone) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string text(1 << 20, 'x');
    size_t drained = 0;
    std::thread reader([&] {
      char bytes[65536];
      ssize_t n;
      while ((n = ::read(pipe.ends[0], bytes, sizeof bytes)) > 0) drained += static_cast<size_t>(n);
    });
    EXPECT_EQ(writeAll(pipe.writer(), text), 0);
    pipe.closeEnd(1);
    reader.join();
    EXPECT_EQ(drained, text.size());
  }
  {
    Pipe pipe;
    pipe.closeEnd(0);
    EXPECT_EQ(writeAll(pipe.writer(), "lost"), EPIPE);
    EXPECT_EQ(writeSome(pipe.writer(), "lost").error, EPIPE);
  }
  std::signal(SIGPIPE, previous);
}

TEST(HostStreams, WhatAStreamIs) {
  Pipe pipe;
  EXPECT_FALSE(isTerminal(pipe.reader()));
  EXPECT_TRUE(identityOf(pipe.reader()));
  EXPECT_EQ(identityOf(pipe.reader()), identityOf(pipe.writer()));  // one pipe
  EXPECT_TRUE(writableNow(pipe.writer()));
  pipe.closeEnd(0);
  EXPECT_FALSE(identityOf(Stream{pipe.ends[0]}));  // closed
}

}  // namespace
}  // namespace zd::host
