#include "wincon/key_events.h"

#include <array>
#include <optional>

#include "model/cp437.h"

namespace zd::wincon {

namespace {

constexpr uint32_t anyAlt = control::leftAlt | control::rightAlt;
constexpr uint32_t anyCtrl = control::leftCtrl | control::rightCtrl;

struct ExtendedBinding {
  uint16_t virtualKey;
  uint8_t plain;
  uint8_t withCtrl;  // 0: Ctrl with this key is no key of the PC's that the dialogue knows
};

// The scan code cannot be used for these: the console reports Ctrl-Left with the scan code of
// Left, and F11 and F12 with their keyboard scan codes (87, 88), not the PC's key codes.
constexpr std::array<ExtendedBinding, 10> cursorKeys{{
    {vk::home, scan::home, scan::ctrlHome},
    {vk::up, scan::up, 0},
    {vk::pageUp, scan::pageUp, 0},
    {vk::left, scan::left, scan::ctrlLeft},
    {vk::right, scan::right, scan::ctrlRight},
    {vk::end, scan::end, scan::ctrlEnd},
    {vk::down, scan::down, 0},
    {vk::pageDown, scan::pageDown, 0},
    {vk::insert, scan::insert, 0},
    {vk::del, scan::del, 0},
}};

std::optional<KeyMeaning> extendedMeaning(const KeyEventFields& event) {
  bool ctrl = (event.controlState & anyCtrl) != 0;
  bool shift = (event.controlState & control::shift) != 0;
  if (event.virtualKey >= vk::f1 && event.virtualKey <= vk::f12) {
    // Shifted, Ctrl and Alt function keys have codes of their own on the PC that the dialogue
    // does not know.
    if (ctrl || shift) return KeyMeaning{};
    int n = event.virtualKey - vk::f1 + 1;
    uint8_t code = static_cast<uint8_t>(n <= 10 ? scan::f1 + n - 1 : scan::f11 + n - 11);
    return KeyMeaning{KeyMeaning::pressed, extendedKey(code)};
  }
  for (const ExtendedBinding& binding : cursorKeys) {
    if (binding.virtualKey != event.virtualKey) continue;
    // Shift leaves the PC's grey cursor keys as they are.
    if (!ctrl) return KeyMeaning{KeyMeaning::pressed, extendedKey(binding.plain)};
    if (binding.withCtrl != 0)
      return KeyMeaning{KeyMeaning::pressed, extendedKey(binding.withCtrl)};
    return KeyMeaning{};
  }
  return std::nullopt;
}

bool isSurrogate(char16_t ch) {
  return ch >= 0xD800 && ch <= 0xDFFF;
}

}  // namespace

KeyMeaning meaningOf(const KeyEventFields& event) {
  if (!event.keyDown) return {};
  bool alt = (event.controlState & anyAlt) != 0;
  bool ctrl = (event.controlState & anyCtrl) != 0;
  char32_t ch = event.character;
  // A character no glyph of the code page can be: no key, and no bell for each half.
  if (isSurrogate(event.character)) return {};
  if (event.virtualKey == 0 || event.virtualKey == vk::packet)
    return ch == 0 ? KeyMeaning{} : KeyMeaning{KeyMeaning::forDecoder, {}, ch};
  if (event.virtualKey == vk::cancel) return ctrl ? KeyMeaning{KeyMeaning::breakKey} : KeyMeaning{};
  // Alt combinations are no keys of this program; Ctrl with the right Alt is AltGr, which types
  // the characters of many keyboards.
  if (alt && !(ctrl && (event.controlState & control::rightAlt) != 0)) return {};
  if (auto extended = extendedMeaning(event)) return *extended;
  // Ctrl-Backspace types DEL (127); both are Backspace, as in the terminal.
  if (event.virtualKey == vk::back || ch == 127) return {KeyMeaning::pressed, backspaceKey};
  if (ch == 0) return {};
  if (ch < 128) return {KeyMeaning::pressed, charKey(static_cast<uint8_t>(ch))};
  // Only the upper half of the code page is typed as characters: a glyph whose code is a
  // control code (a smiley is code 1) would otherwise act as a Ctrl key.
  auto code = unicodeToCp437(ch);
  if (code && *code >= 128) return {KeyMeaning::pressed, charKey(*code)};
  return {KeyMeaning::refused};
}

void feedCharacter(KeyDecoder& decoder, char32_t character) {
  auto feed = [&decoder](unsigned value) { decoder.feed(static_cast<uint8_t>(value)); };
  if (character < 0x80) {
    feed(character);
  } else if (character < 0x800) {
    feed(0xC0 | (character >> 6));
    feed(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    feed(0xE0 | (character >> 12));
    feed(0x80 | ((character >> 6) & 0x3F));
    feed(0x80 | (character & 0x3F));
  } else {
    feed(0xF0 | (character >> 18));
    feed(0x80 | ((character >> 12) & 0x3F));
    feed(0x80 | ((character >> 6) & 0x3F));
    feed(0x80 | (character & 0x3F));
  }
}

}  // namespace zd::wincon
