#include "terminal/terminal_keys.h"

#include <curses.h>

#include <array>

#include "model/cp437.h"

namespace zd {

namespace {

constexpr std::array bindings{
    KeyBinding{KEY_UP, nullptr, extendedKey(scan::up)},
    KeyBinding{KEY_DOWN, nullptr, extendedKey(scan::down)},
    KeyBinding{KEY_LEFT, nullptr, extendedKey(scan::left)},
    KeyBinding{KEY_RIGHT, nullptr, extendedKey(scan::right)},
    KeyBinding{KEY_HOME, nullptr, extendedKey(scan::home)},
    KeyBinding{KEY_END, nullptr, extendedKey(scan::end)},
    KeyBinding{KEY_IC, nullptr, extendedKey(scan::insert)},
    KeyBinding{KEY_DC, nullptr, extendedKey(scan::del)},
    KeyBinding{KEY_PPAGE, nullptr, extendedKey(scan::pageUp)},
    KeyBinding{KEY_NPAGE, nullptr, extendedKey(scan::pageDown)},
    // The keypad's corners, and the Find and Select keys that some terminals send for Home and
    // End.
    KeyBinding{KEY_A1, nullptr, extendedKey(scan::home)},
    KeyBinding{KEY_A3, nullptr, extendedKey(scan::pageUp)},
    KeyBinding{KEY_C1, nullptr, extendedKey(scan::end)},
    KeyBinding{KEY_C3, nullptr, extendedKey(scan::pageDown)},
    KeyBinding{KEY_FIND, nullptr, extendedKey(scan::home)},
    KeyBinding{KEY_SELECT, nullptr, extendedKey(scan::end)},
    KeyBinding{KEY_F(1), nullptr, extendedKey(scan::f1)},
    KeyBinding{KEY_F(2), nullptr, extendedKey(scan::f1 + 1)},
    KeyBinding{KEY_F(3), nullptr, extendedKey(scan::f1 + 2)},
    KeyBinding{KEY_F(4), nullptr, extendedKey(scan::f1 + 3)},
    KeyBinding{KEY_F(5), nullptr, extendedKey(scan::f1 + 4)},
    KeyBinding{KEY_F(6), nullptr, extendedKey(scan::f1 + 5)},
    KeyBinding{KEY_F(7), nullptr, extendedKey(scan::f1 + 6)},
    KeyBinding{KEY_F(8), nullptr, extendedKey(scan::f1 + 7)},
    KeyBinding{KEY_F(9), nullptr, extendedKey(scan::f1 + 8)},
    KeyBinding{KEY_F(10), nullptr, extendedKey(scan::f10)},
    KeyBinding{KEY_F(11), nullptr, extendedKey(scan::f11)},
    KeyBinding{KEY_F(12), nullptr, extendedKey(scan::f12)},
    // Keys that ncurses decodes into character keys of the PC.
    KeyBinding{KEY_BACKSPACE, nullptr, backspaceKey},
    KeyBinding{KEY_ENTER, nullptr, enterKey},
    // Extended keys that have no fixed ncurses code: the terminal's description names them.
    KeyBinding{0, "kLFT5", extendedKey(scan::ctrlLeft)},
    KeyBinding{0, "kRIT5", extendedKey(scan::ctrlRight)},
    KeyBinding{0, "kEND5", extendedKey(scan::ctrlEnd)},
    KeyBinding{0, "kHOM5", extendedKey(scan::ctrlHome)},
};

}  // namespace

std::span<const KeyBinding> keyBindings() {
  return bindings;
}

KeyEvent characterEvent(char32_t ch) {
  // Terminals send either byte for Backspace, depending on their settings.
  if (ch == 8 || ch == 127) return {KeyEvent::pressed, backspaceKey};
  if (ch == 0) return {};
  if (ch < 128) return {KeyEvent::pressed, charKey(static_cast<uint8_t>(ch))};
  // Only the upper half of the code page is typed as characters: a glyph whose code is a
  // control code (a smiley is code 1) would otherwise act as a Ctrl key.
  auto code = unicodeToCp437(ch);
  if (code && *code >= 128) return {KeyEvent::pressed, charKey(*code)};
  return {KeyEvent::refused, {}};
}

KeyMap::KeyMap(const std::function<int(const char*)>& codeOf) {
  for (const auto& binding : bindings) {
    int code = binding.capability != nullptr ? codeOf(binding.capability) : binding.cursesCode;
    if (code > 0) codes_.emplace_back(code, binding.key);
  }
}

KeyEvent KeyMap::functionKey(int code) const {
  if (code == KEY_RESIZE) return {KeyEvent::resize, {}};
  for (const auto& [known, key] : codes_)
    if (known == code) return {KeyEvent::pressed, key};
  return {};
}

}  // namespace zd
