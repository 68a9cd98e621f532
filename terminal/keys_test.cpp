#include "terminal/keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/frontend.h"
#include "model/interruption.h"
#include "model/key_decoder.h"
#include "terminal/capability.h"
#include "testsupport/terminal_fixtures.h"

namespace zd {

void PrintTo(Key key, std::ostream* out) {
  if (key.extended())
    *out << "scan " << int(key.scan);
  else
    *out << "code " << int(key.code);
}

namespace {

// Bytes with ESC written out, for failure messages.
std::string shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += c == '\x1b' ? std::string("ESC ") : std::string(1, c);
  return text;
}

// The keys that typing the bytes gives, a sentinel typed after them showing where they end (so
// that bytes that give no key do not leave the test waiting).
std::vector<Key> keysOf(testing::PtyTerminal& pty, const Screen& screen, std::string_view bytes) {
  pty.type(std::string(bytes) + "!");
  std::vector<Key> keys;
  for (Key key = pty.terminal().waitKey(screen); key != charKey('!');
       key = pty.terminal().waitKey(screen))
    keys.push_back(key);
  return keys;
}

// The bytes a terminal sends, read by the front end on a pseudo-terminal.
TEST(TerminalKeys, SequencesFromTheTerminal) {
  testing::PtyTerminal pty;
  Screen screen;
  pty.terminal().show(screen);
  pty.drain();
  struct Case {
    const char* bytes;
    Key key;
  };
  const Case cases[] = {
      {"\x1bOD", extendedKey(75)},
      {"\x1bOH", extendedKey(71)},
      {"\x1b[3~", extendedKey(83)},
      {"\x1b[2~", extendedKey(82)},
      {"\x1b[1;5D", extendedKey(115)},
      {"\x1b[1;5C", extendedKey(116)},
      {"\x1b[1;5F", extendedKey(117)},
      {"\x1b[1;5H", extendedKey(119)},
      {"\x1bOP", extendedKey(59)},
      {"\x1b[24~", extendedKey(134)},
      {"\x7f", charKey(8)},
      {"\x08", charKey(8)},
      {"\r", charKey(13)},
      {"\n", charKey(10)},
      {"\x03", charKey(3)},
      {"\x1a", charKey(26)},
      {"\x13", charKey(19)},
      {"\xc3\xa9", charKey(130)},
      {"\x1b", escKey},
      {"\x1bx"
       "y",
       charKey('y')},
      {"\x1b[1;3D"
       "z",
       charKey('z')},
      {"\xe4\xb8\xad"
       "q",
       charKey('q')},
      // A mouse report and a focus report are no keys, and none of their bytes is typed.
      {"\x1b[<0;3;4M\x1b[<0;3;4m\x1b[M !!\x1b[I"
       "r",
       charKey('r')},
      {"\x1bO2P"
       "s",
       charKey('s')},
      // An invalid byte in a burst is refused alone; the Enter after it counts.
      {"1\xff\r", charKey('1')},
      {"", charKey(13)},
  };
  for (const Case& c : cases) {
    pty.type(c.bytes);
    EXPECT_EQ(pty.terminal().waitKey(screen), c.key) << shown(c.bytes);
  }
  // Nothing was left over; the character without a code rang the bell.
  pty.type("!");
  EXPECT_EQ(pty.terminal().waitKey(screen), charKey('!'));
  EXPECT_NE(pty.drain().find('\a'), std::string::npos);
}

// The key strings of the terminal's own description, under types whose descriptions list other
// forms or bind the same bytes to other keys (vt100's keypad as F5 to F10, xterm's keypad 7 as
// Home): each is its key, unless it is a built-in form, which wins. Every control character
// stays a character, Ctrl-Z too where the description names it the suspend key (linux).
TEST(TerminalKeys, TheDescriptionsKeyStringsUnderEveryTerminalType) {
  for (const char* type : {"xterm-256color", "xterm", "tmux-256color", "screen", "screen-256color",
                           "linux", "vt220", "vt100", "rxvt-unicode", "putty"}) {
    testing::PtyTerminal pty({25, 80, type, true, false});
    Screen screen;
    pty.terminal().show(screen);
    pty.drain();
    size_t tried = 0;
    for (const DescribedKey& described : describedKeys()) {
      const char* bytes = stringCapability(described.capability);
      if (bytes == nullptr || bytes[0] != '\x1b' || bytes[1] == '\0') continue;
      ++tried;
      Key expected = builtInKey(bytes + 1).value_or(described.key);
      EXPECT_EQ(keysOf(pty, screen, bytes), std::vector<Key>{expected})
          << type << ": " << described.capability << " " << shown(bytes);
    }
    EXPECT_GT(tried, 4u) << type;
    for (char byte = 1; byte < 32; ++byte) {
      if (byte == 27) continue;
      EXPECT_EQ(keysOf(pty, screen, std::string(1, byte)),
                std::vector<Key>{byte == 8 ? backspaceKey : charKey(byte)})
          << type << ": " << int(byte);
    }
    EXPECT_EQ(keysOf(pty, screen, "\x7f"), std::vector<Key>{backspaceKey}) << type;
  }
}

TEST(TerminalKeys, EveryCapabilityIsNamedOnce) {
  std::set<std::string_view> seen;
  for (const DescribedKey& described : describedKeys())
    EXPECT_TRUE(seen.insert(described.capability).second) << described.capability;
}

// In a locale that is not UTF-8 a byte above ASCII is refused with the bell, as a character
// without a code page 437 code is in UTF-8.
TEST(TerminalKeys, BytesAboveAsciiOutsideUtf8RingTheBell) {
  testing::PtyTerminal pty({25, 80, "xterm-256color", false, false});
  Screen screen;
  pty.terminal().show(screen);
  pty.drain();
  pty.type("\xe9\xc3\xa9x");
  EXPECT_EQ(pty.terminal().waitKey(screen), charKey('x'));
  EXPECT_EQ(pty.drain(), "\a\a\a");
}

TEST(TerminalKeys, TypedAheadKeysAreDiscarded) {
  testing::PtyTerminal pty;
  Screen screen;
  pty.type("abc");
  EXPECT_EQ(pty.terminal().waitKey(screen), charKey('a'));
  pty.terminal().discardTypedAhead();
  pty.type("d");
  EXPECT_EQ(pty.terminal().waitKey(screen), charKey('d'));
}

TEST(TerminalKeys, TheInputEndingEndsTheRun) {
  testing::PtyTerminal pty;
  Screen screen;
  pty.hangUp();
  EXPECT_THROW(pty.terminal().waitKey(screen), InputEnded);
}

TEST(TerminalKeys, ASignalEndsTheWait) {
  testing::PtyTerminal pty;
  Screen screen;
  noteSignal(SIGTERM);  // what the program's handler does
  try {
    pty.terminal().waitKey(screen);
    ADD_FAILURE() << "no signal seen";
  } catch (const Signalled& signalled) {
    EXPECT_EQ(signalled.signal, SIGTERM);
  }
  testing::clearPendingSignal();
}

}  // namespace
}  // namespace zd
