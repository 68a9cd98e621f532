#include "terminal/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/frontend.h"
#include "model/interruption.h"
#include "terminal/terminal_test_support.h"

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

constexpr int ctrlLeftCode = 600, ctrlRightCode = 601, ctrlEndCode = 602, ctrlHomeCode = 603;

int fakeTerminal(const char* capability) {
  if (std::strcmp(capability, "kLFT5") == 0) return ctrlLeftCode;
  if (std::strcmp(capability, "kRIT5") == 0) return ctrlRightCode;
  if (std::strcmp(capability, "kEND5") == 0) return ctrlEndCode;
  if (std::strcmp(capability, "kHOM5") == 0) return ctrlHomeCode;
  return 0;
}

TEST(TerminalKeys, FunctionKeysBecomePcKeys) {
  KeyMap keys(fakeTerminal);
  struct Case {
    int code;
    Key key;
  };
  const Case cases[] = {
      {KEY_LEFT, extendedKey(75)},       {KEY_RIGHT, extendedKey(77)},
      {KEY_UP, extendedKey(72)},         {KEY_DOWN, extendedKey(80)},
      {KEY_HOME, extendedKey(71)},       {KEY_END, extendedKey(79)},
      {KEY_IC, extendedKey(82)},         {KEY_DC, extendedKey(83)},
      {KEY_PPAGE, extendedKey(73)},      {KEY_NPAGE, extendedKey(81)},
      {KEY_F(1), extendedKey(59)},       {KEY_F(5), extendedKey(63)},
      {KEY_F(10), extendedKey(68)},      {KEY_F(11), extendedKey(133)},
      {KEY_F(12), extendedKey(134)},     {KEY_A1, extendedKey(71)},
      {KEY_C1, extendedKey(79)},         {ctrlLeftCode, extendedKey(115)},
      {ctrlRightCode, extendedKey(116)}, {ctrlEndCode, extendedKey(117)},
      {ctrlHomeCode, extendedKey(119)},  {KEY_BACKSPACE, charKey(8)},
      {KEY_ENTER, charKey(13)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys.functionKey(c.code), (KeyEvent{KeyEvent::pressed, c.key})) << c.code;
  EXPECT_EQ(keys.functionKey(KEY_RESIZE).kind, KeyEvent::resize);
  EXPECT_EQ(keys.functionKey(KEY_F(13)).kind, KeyEvent::ignored);
  EXPECT_EQ(keys.functionKey(KEY_MOUSE).kind, KeyEvent::ignored);
}

TEST(TerminalKeys, CtrlKeysMissingFromTheTerminalAreNoKeys) {
  KeyMap keys([](const char*) { return 0; });
  EXPECT_EQ(keys.functionKey(ctrlLeftCode).kind, KeyEvent::ignored);
  EXPECT_EQ(keys.functionKey(KEY_LEFT), (KeyEvent{KeyEvent::pressed, extendedKey(75)}));
}

TEST(TerminalKeys, EveryTableRowNamesOneKeyOneWay) {
  for (const KeyBinding& binding : keyBindings())
    EXPECT_TRUE((binding.cursesCode != 0) != (binding.capability != nullptr));
  // A second row of the same bytes would silently replace the first.
  std::set<std::string_view> seen;
  for (const KeySequence& sequence : keySequences()) {
    EXPECT_EQ(sequence.bytes.substr(0, 1), "\x1b") << shown(sequence.bytes);
    EXPECT_TRUE(seen.insert(sequence.bytes).second) << shown(sequence.bytes);
  }
}

TEST(TerminalKeys, Characters) {
  struct Case {
    char32_t ch;
    KeyEvent event;
  };
  const Case cases[] = {
      {8, {KeyEvent::pressed, charKey(8)}},
      {127, {KeyEvent::pressed, charKey(8)}},
      {13, {KeyEvent::pressed, charKey(13)}},
      {10, {KeyEvent::pressed, charKey(10)}},
      {3, {KeyEvent::pressed, charKey(3)}},
      {26, {KeyEvent::pressed, charKey(26)}},
      {19, {KeyEvent::pressed, charKey(19)}},
      {'a', {KeyEvent::pressed, charKey('a')}},
      {U'\u00E9', {KeyEvent::pressed, charKey(130)}},
      {U'\u2500', {KeyEvent::pressed, charKey(196)}},
      {U'\u263A', {KeyEvent::refused, {}}},
      {U'\u4E2D', {KeyEvent::refused, {}}},
      {0, {KeyEvent::ignored, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(characterEvent(c.ch, true), c.event) << uint32_t(c.ch);
  // Outside UTF-8: bytes, and none above ASCII is a character this program can name.
  EXPECT_EQ(characterEvent('a', false), (KeyEvent{KeyEvent::pressed, charKey('a')}));
  EXPECT_EQ(characterEvent(127, false), (KeyEvent{KeyEvent::pressed, backspaceKey}));
  for (char32_t byte : {0x80, 0x82, 0xC4, 0xE9, 0xFF})
    EXPECT_EQ(characterEvent(byte, false).kind, KeyEvent::refused) << uint32_t(byte);
}

// The bytes a terminal sends, read through ncurses on a pseudo-terminal.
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
  };
  for (const Case& c : cases) {
    pty.type(c.bytes);
    EXPECT_EQ(pty.terminal().waitKey(screen), c.key) << c.bytes + 1;
  }
  // Nothing was left over; the character without a code rang the bell.
  pty.type("!");
  EXPECT_EQ(pty.terminal().waitKey(screen), charKey('!'));
  EXPECT_NE(pty.drain().find('\a'), std::string::npos);
}

// Every form of every key typed under terminal types whose descriptions list other forms, or
// bind the same bytes to other keys (vt100's keypad as F5 to F10, xterm's keypad 7 as Home).
// Every control character stays a character, Ctrl-Z too where the description names it the
// suspend key (linux).
TEST(TerminalKeys, EveryFormUnderEveryTerminalType) {
  for (const char* type : {"xterm-256color", "xterm", "tmux-256color", "screen", "screen-256color",
                           "linux", "vt220", "vt100", "rxvt-unicode", "putty"}) {
    testing::PtyTerminal pty({25, 80, type, true, false});
    Screen screen;
    pty.terminal().show(screen);
    pty.drain();
    for (const KeySequence& sequence : keySequences())
      EXPECT_EQ(keysOf(pty, screen, sequence.bytes), std::vector<Key>{sequence.key})
          << type << ": " << shown(sequence.bytes);
    for (char byte = 1; byte < 32; ++byte) {
      if (byte == 27) continue;
      EXPECT_EQ(keysOf(pty, screen, std::string(1, byte)),
                std::vector<Key>{byte == 8 ? backspaceKey : charKey(byte)})
          << type << ": " << int(byte);
    }
    EXPECT_EQ(keysOf(pty, screen, "\x7f"), std::vector<Key>{backspaceKey}) << type;
  }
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
