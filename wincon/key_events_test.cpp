/*
 * Checks both routes by which console input becomes a PC key. One table hands plain event fields
 * to meaningOf and compares the whole result; the other sends characters through feedCharacter
 * into a KeyDecoder and reads back the key. The tests share no state, since the events are plain
 * data and each character sequence gets a fresh decoder. On the decoder route the order matters:
 * feed, then finish, then next.
 */
#include "wincon/key_events.h"

#include <gtest/gtest.h>

#include <string>

namespace zd::wincon {
namespace {

// Single bits, so a row can combine them: leftCtrl | rightAlt is 0x08 | 0x01 = 0x09, the state
// that AltGr reports.
constexpr uint32_t leftCtrl = control::leftCtrl, rightCtrl = control::rightCtrl,
                   shift = control::shift, leftAlt = control::leftAlt, rightAlt = control::rightAlt;

// Leaves character at 0. Equality covers all three fields, so a pressed result that also carried
// its character would not match.
KeyMeaning pressed(Key key) {
  return {KeyMeaning::pressed, key};
}

TEST(ConsoleKeyEvents, MapVirtualKeysAndControlStateToThePcKeys) {
  struct Case {
    const char* name;
    KeyEventFields event;
    KeyMeaning meaning;
  };
  // The default meaning has kind ignored, which differs from refused: a dropped key combination
  // must not ring the bell.
  const KeyMeaning ignored{};
  // Event fields stand in the order keyDown, virtualKey, scanCode, character, controlState.
  // meaningOf never reads the scan code; F11 is found from its virtual key, 0x70 + 10, which gives
  // n = 11 and so scan::f11. The surrogate row has virtual key 0 and would go to the decoder if
  // surrogates were not dropped first.
  const Case cases[] = {
      {"Left", {true, vk::left, 75, 0, 0}, pressed(extendedKey(scan::left))},
      // As the console reports it: the scan code of Left, told apart only by the Ctrl state.
      {"Ctrl-Left", {true, vk::left, 75, 0, leftCtrl}, pressed(extendedKey(scan::ctrlLeft))},
      {"Ctrl-Right", {true, vk::right, 77, 0, rightCtrl}, pressed(extendedKey(scan::ctrlRight))},
      {"Ctrl-End", {true, vk::end, 79, 0, leftCtrl}, pressed(extendedKey(scan::ctrlEnd))},
      {"Ctrl-Home", {true, vk::home, 71, 0, leftCtrl}, pressed(extendedKey(scan::ctrlHome))},
      {"Shift-Home", {true, vk::home, 71, 0, shift}, pressed(extendedKey(scan::home))},
      {"Up", {true, vk::up, 72, 0, 0}, pressed(extendedKey(scan::up))},
      {"Down", {true, vk::down, 80, 0, 0}, pressed(extendedKey(scan::down))},
      {"PageUp", {true, vk::pageUp, 73, 0, 0}, pressed(extendedKey(scan::pageUp))},
      {"PageDown", {true, vk::pageDown, 81, 0, 0}, pressed(extendedKey(scan::pageDown))},
      {"Insert", {true, vk::insert, 82, 0, 0}, pressed(extendedKey(scan::insert))},
      {"Delete", {true, vk::del, 83, 0, 0}, pressed(extendedKey(scan::del))},
      {"Ctrl-Up is no key", {true, vk::up, 72, 0, leftCtrl}, ignored},
      {"F1", {true, vk::f1, 59, 0, 0}, pressed(extendedKey(scan::f1))},
      {"F10", {true, vk::f1 + 9, 68, 0, 0}, pressed(extendedKey(scan::f10))},
      {"F11", {true, vk::f1 + 10, 87, 0, 0}, pressed(extendedKey(scan::f11))},
      {"F12", {true, vk::f12, 88, 0, 0}, pressed(extendedKey(scan::f12))},
      {"Shift-F1 is no key", {true, vk::f1, 59, 0, shift}, ignored},
      {"Ctrl-F5 is no key", {true, vk::f1 + 4, 63, 0, leftCtrl}, ignored},
      {"a", {true, 0x41, 30, u'a', 0}, pressed(charKey('a'))},
      {"Shift-A", {true, 0x41, 30, u'A', shift}, pressed(charKey('A'))},
      {"Ctrl-C", {true, 0x43, 46, 3, leftCtrl}, pressed(ctrlCKey)},
      {"Ctrl-Z", {true, 0x5A, 44, 26, leftCtrl}, pressed(charKey(26))},
      {"Enter", {true, 0x0D, 28, 13, 0}, pressed(enterKey)},
      {"Esc", {true, 0x1B, 1, 27, 0}, pressed(escKey)},
      {"Tab", {true, 0x09, 15, 9, 0}, pressed(tabKey)},
      {"Backspace", {true, vk::back, 14, 8, 0}, pressed(backspaceKey)},
      {"Ctrl-Backspace types DEL", {true, vk::back, 14, 127, leftCtrl}, pressed(backspaceKey)},
      {"a typed e-acute", {true, 0xDE, 40, u'\u00E9', 0}, pressed(charKey(130))},
      {"a box glyph", {true, 0x41, 30, u'\u2500', 0}, pressed(charKey(196))},
      {"a character outside the code page",
       {true, 0x45, 18, u'\u20AC', leftCtrl | rightAlt},
       {KeyMeaning::refused}},
      {"a glyph of a control code", {true, 0x41, 30, u'\u263A', 0}, {KeyMeaning::refused}},
      {"half of a surrogate pair", {true, 0, 0, 0xD83D, 0}, ignored},
      {"Alt-X is no key", {true, 0x58, 45, u'x', leftAlt}, ignored},
      {"Alt-Left is no key", {true, vk::left, 75, 0, leftAlt}, ignored},
      {"AltGr types its character",
       {true, 0x51, 16, u'@', leftCtrl | rightAlt},
       pressed(charKey('@'))},
      {"Shift alone", {true, 0x10, 42, 0, shift}, ignored},
      {"a release", {false, 0x41, 30, u'a', 0}, ignored},
      {"an empty event", {true, 0, 0, 0, 0}, ignored},
      {"Ctrl-2 types NUL", {true, 0x32, 3, 0, leftCtrl}, ignored},
      {"Ctrl-Break", {true, vk::cancel, 70, 0, leftCtrl}, {KeyMeaning::breakKey}},
      {"a character without a virtual key", {true, 0, 0, 27, 0}, {KeyMeaning::forDecoder, {}, 27}},
      {"a character sent as a packet",
       {true, vk::packet, 0, u'\u00E9', 0},
       {KeyMeaning::forDecoder, {}, U'\u00E9'}},
  };
  for (const Case& c : cases) EXPECT_EQ(meaningOf(c.event), c.meaning) << c.name;
}

TEST(ConsoleKeyEvents, CharactersWithoutVirtualKeysDecodeAsTerminalBytes) {
  struct Case {
    std::u32string characters;
    Key key;
  };
  // U+00E9 is fed as C3 A9 and U+2592 as E2 96 92, so these rows cover the two-byte and three-byte
  // branches of feedCharacter.
  const Case cases[] = {
      {U"\x1b[H", extendedKey(scan::home)},
      {U"\x1b[1;5D", extendedKey(scan::ctrlLeft)},
      {U"\u00E9", charKey(130)},
      {U"\u2592", charKey(177)},
      {U"x", charKey('x')},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder{KeySource::terminal};
    for (char32_t ch : c.characters) feedCharacter(decoder, ch);
    decoder.finish();
    std::optional<KeyInput> input = decoder.next();
    // Ends the test here when no key came out, because the next lines dereference input.
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->kind, KeyInput::pressed);
    EXPECT_EQ(input->key, c.key);
    // One sequence must give exactly one key; bytes left over from an escape sequence would show
    // up here as further keys.
    EXPECT_FALSE(decoder.next().has_value());
  }
  // A lone ESC is the Esc key once nothing follows it.
  KeyDecoder decoder{KeySource::terminal};
  feedCharacter(decoder, 27);
  // Until finish is called, the ESC could still begin a sequence such as the one for Home above,
  // so the decoder must hold it back.
  EXPECT_FALSE(decoder.next().has_value());
  decoder.finish();
  EXPECT_EQ(decoder.next(), (KeyInput{KeyInput::pressed, escKey}));
}

}  // namespace
}  // namespace zd::wincon
