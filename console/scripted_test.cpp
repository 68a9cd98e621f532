#include "console/scripted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace zd {
namespace {

TEST(Snapshot, RowsWithoutTrailingBlanksThenAFormFeedLine) {
  Screen screen;
  EXPECT_EQ(snapshot(screen), "\f\n");

  screen.placeCursor(2, 3);
  screen.putText("ab  c");
  screen.placeCursor(4, 1);
  screen.putText("press ENTER \x11\xC4\xD9");
  EXPECT_EQ(snapshot(screen), "\n  ab  c\n\npress ENTER \u25C4\u2500\u2518\n\f\n");
}

TEST(Snapshot, FullRowsAndTheLastRowOfTheWindow) {
  Screen screen;
  screen.placeCursor(24, 1);
  screen.putText(std::string(80, 'x'));
  std::string expected(23, '\n');
  expected += std::string(80, 'x') + "\n\f\n";
  EXPECT_EQ(snapshot(screen), expected);
}

TEST(ScriptedFrontEnd, KeysOfTheScriptThenInputEnded) {
  std::string transcript;
  ScriptedFrontEnd frontEnd("7\r\n\x1B", &transcript);
  Screen screen;
  EXPECT_EQ(frontEnd.waitKey(screen), charKey('7'));
  frontEnd.discardTypedAhead();  // the script's keys are its answers: nothing is dropped
  EXPECT_EQ(frontEnd.waitKey(screen), enterKey);
  EXPECT_EQ(frontEnd.waitKey(screen), escKey);
  EXPECT_THROW(frontEnd.waitKey(screen), InputEnded);
  EXPECT_THROW(frontEnd.waitKey(screen), InputEnded);
  EXPECT_FALSE(frontEnd.interactive());
}

// A script holds what a terminal sent as well as what a record wrote: the forms of the one key
// decoder, reports that are no keys, and a refused byte that is simply no key here.
TEST(ScriptedFrontEnd, WhatATerminalSendsActsAsInTheTerminal) {
  std::string transcript;
  ScriptedFrontEnd frontEnd("\x1bOD\x1b[<0;3;4M\xff\x1b[[A\x1bOn", &transcript);
  Screen screen;
  EXPECT_EQ(frontEnd.waitKey(screen), extendedKey(scan::left));
  EXPECT_EQ(frontEnd.waitKey(screen), extendedKey(scan::f1));
  EXPECT_EQ(frontEnd.waitKey(screen), charKey('.'));
  EXPECT_THROW(frontEnd.waitKey(screen), InputEnded);
  EXPECT_EQ(screen.bellsRung(), 0);
}

TEST(ScriptedFrontEnd, SnapshotBeforeClearingOnlyWhenTheWindowHoldsSomething) {
  std::string transcript;
  ScriptedFrontEnd frontEnd("", &transcript);
  Screen screen;
  screen.setClearListener([&](const Screen& s) { frontEnd.beforeClear(s); });
  screen.clearWindow();
  EXPECT_EQ(transcript, "");
  screen.putText("one");
  screen.ringBell();  // the bell writes nothing
  screen.clearWindow();
  screen.putText("two");
  screen.clearAll();
  screen.clearWindow();
  frontEnd.finish(screen);  // the last snapshot is written even for a blank window
  EXPECT_EQ(transcript, "one\n\f\ntwo\n\f\n\f\n");
}

// Input that holds no keys (NUL bytes, sequences no key has) ends the input once it has gone on
// for the limit; a key before that is still read.
TEST(ScriptedFrontEnd, InputWithoutKeysForAMegabyteHasEnded) {
  Screen screen;
  std::string transcript;
  std::string nearly(keylessInputLimit - 2 * 4096, '\0');
  ScriptedFrontEnd withinLimit(nearly + "7" + nearly + "8", &transcript);
  EXPECT_EQ(withinLimit.waitKey(screen), charKey('7'));
  EXPECT_EQ(withinLimit.waitKey(screen), charKey('8'));

  ScriptedFrontEnd beyondLimit(std::string(keylessInputLimit, '\0') + "7", &transcript);
  EXPECT_THROW(beyondLimit.waitKey(screen), InputEnded);
  std::string unknown = "\x1b[" + std::string(keylessInputLimit, '1') + "~7";
  ScriptedFrontEnd endlessSequence(unknown, &transcript);
  EXPECT_THROW(endlessSequence.waitKey(screen), InputEnded);
}

// Through descriptors: reads in chunks, sequences split between reads, the transcript written
// out before every read and at the end.
TEST(ScriptedFrontEnd, ReadsAndWritesDescriptors) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  std::string script(5000, 'a');
  script += "\x1B[D";
  ASSERT_EQ(::write(in[1], script.data(), 4097), 4097);
  {
    ScriptedFrontEnd frontEnd(host::Stream{in[0]}, host::Stream{out[1]});
    Screen screen;
    screen.setClearListener([&](const Screen& s) { frontEnd.beforeClear(s); });
    for (int i = 0; i < 4097; ++i) ASSERT_EQ(frontEnd.waitKey(screen), charKey('a'));
    screen.putText("first");
    screen.clearWindow();
    ASSERT_EQ(::write(in[1], script.data() + 4097, script.size() - 4097),
              ssize_t(script.size() - 4097));
    ::close(in[1]);
    for (int i = 4097; i < 5000; ++i) ASSERT_EQ(frontEnd.waitKey(screen), charKey('a'));
    EXPECT_EQ(frontEnd.waitKey(screen), extendedKey(scan::left));
    EXPECT_THROW(frontEnd.waitKey(screen), InputEnded);
    screen.putText("last");
    frontEnd.finish(screen);
  }
  ::close(out[1]);
  char buffer[256];
  ssize_t n = ::read(out[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0), "first\n\f\nlast\n\f\n");
  ::close(in[0]);
  ::close(out[0]);
}

TEST(ScriptedFrontEnd, AClosedOutputEndsTheRunInsteadOfKillingIt) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  int in = ::open("/dev/null", O_RDONLY);
  ScriptedFrontEnd frontEnd(host::Stream{in}, host::Stream{out[1]});
  Screen screen;
  screen.putText("x");
  try {
    frontEnd.finish(screen);
    ADD_FAILURE() << "no error for a closed output";
  } catch (const InputEnded& ended) {
    EXPECT_EQ(ended.cause, InputEnded::Cause::outputClosed);
  }
  EXPECT_THROW(frontEnd.finish(screen), InputEnded);
  ::close(out[1]);
  ::close(in);
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace zd
