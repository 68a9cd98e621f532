#include "terminal/keys.h"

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
    // The keypad's corners where a description gives them sequences of their own (its
    // application-mode sequences are digits, below), and the Find and Select keys that some
    // terminals send for Home and End.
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

// F1 to F12.
constexpr Key fKey(int n) {
  return extendedKey(static_cast<uint8_t>(n <= 10 ? scan::f1 + n - 1 : scan::f11 + n - 11));
}

// The common forms of every key: the cursor keys in normal and application mode, Home and End
// as xterm, vt220 and rxvt send them, the editing keys, F1 to F12 in xterm, vt220/rxvt and
// Linux-console forms, Ctrl with the cursor keys as xterm and rxvt send them, and the
// application keypad. Any of them may reach a terminal type whose description lists another
// form (tmux or GNU screen under an xterm TERM, a Linux console over ssh), so all are added
// under every type, over what its description says: keypad 7 is a digit here even where the
// description names its sequence the keypad's Home.
constexpr std::array sequences{
    KeySequence{"\x1b[A", extendedKey(scan::up)},
    KeySequence{"\x1b[B", extendedKey(scan::down)},
    KeySequence{"\x1b[C", extendedKey(scan::right)},
    KeySequence{"\x1b[D", extendedKey(scan::left)},
    KeySequence{"\x1bOA", extendedKey(scan::up)},
    KeySequence{"\x1bOB", extendedKey(scan::down)},
    KeySequence{"\x1bOC", extendedKey(scan::right)},
    KeySequence{"\x1bOD", extendedKey(scan::left)},
    KeySequence{"\x1b[H", extendedKey(scan::home)},
    KeySequence{"\x1bOH", extendedKey(scan::home)},
    KeySequence{"\x1b[1~", extendedKey(scan::home)},
    KeySequence{"\x1b[7~", extendedKey(scan::home)},
    KeySequence{"\x1b[F", extendedKey(scan::end)},
    KeySequence{"\x1bOF", extendedKey(scan::end)},
    KeySequence{"\x1b[4~", extendedKey(scan::end)},
    KeySequence{"\x1b[8~", extendedKey(scan::end)},
    KeySequence{"\x1b[2~", extendedKey(scan::insert)},
    KeySequence{"\x1b[3~", extendedKey(scan::del)},
    KeySequence{"\x1b[5~", extendedKey(scan::pageUp)},
    KeySequence{"\x1b[6~", extendedKey(scan::pageDown)},
    KeySequence{"\x1bOP", fKey(1)},
    KeySequence{"\x1bOQ", fKey(2)},
    KeySequence{"\x1bOR", fKey(3)},
    KeySequence{"\x1bOS", fKey(4)},
    KeySequence{"\x1b[11~", fKey(1)},
    KeySequence{"\x1b[12~", fKey(2)},
    KeySequence{"\x1b[13~", fKey(3)},
    KeySequence{"\x1b[14~", fKey(4)},
    KeySequence{"\x1b[[A", fKey(1)},
    KeySequence{"\x1b[[B", fKey(2)},
    KeySequence{"\x1b[[C", fKey(3)},
    KeySequence{"\x1b[[D", fKey(4)},
    KeySequence{"\x1b[[E", fKey(5)},
    KeySequence{"\x1b[15~", fKey(5)},
    KeySequence{"\x1b[17~", fKey(6)},
    KeySequence{"\x1b[18~", fKey(7)},
    KeySequence{"\x1b[19~", fKey(8)},
    KeySequence{"\x1b[20~", fKey(9)},
    KeySequence{"\x1b[21~", fKey(10)},
    KeySequence{"\x1b[23~", fKey(11)},
    KeySequence{"\x1b[24~", fKey(12)},
    KeySequence{"\x1b[1;5D", extendedKey(scan::ctrlLeft)},
    KeySequence{"\x1b[1;5C", extendedKey(scan::ctrlRight)},
    KeySequence{"\x1b[1;5H", extendedKey(scan::ctrlHome)},
    KeySequence{"\x1b[1;5F", extendedKey(scan::ctrlEnd)},
    KeySequence{"\x1bOd", extendedKey(scan::ctrlLeft)},
    KeySequence{"\x1bOc", extendedKey(scan::ctrlRight)},
    KeySequence{"\x1b[7^", extendedKey(scan::ctrlHome)},
    KeySequence{"\x1b[8^", extendedKey(scan::ctrlEnd)},
    KeySequence{"\x1bOp", charKey('0')},
    KeySequence{"\x1bOq", charKey('1')},
    KeySequence{"\x1bOr", charKey('2')},
    KeySequence{"\x1bOs", charKey('3')},
    KeySequence{"\x1bOt", charKey('4')},
    KeySequence{"\x1bOu", charKey('5')},
    KeySequence{"\x1bOv", charKey('6')},
    KeySequence{"\x1bOw", charKey('7')},
    KeySequence{"\x1bOx", charKey('8')},
    KeySequence{"\x1bOy", charKey('9')},
    KeySequence{"\x1bOn", charKey('.')},
    KeySequence{"\x1bOk", charKey('+')},
    KeySequence{"\x1bOm", charKey('-')},
    KeySequence{"\x1bOj", charKey('*')},
    KeySequence{"\x1bOo", charKey('/')},
    KeySequence{"\x1bOM", enterKey},
};

}  // namespace

std::span<const KeyBinding> keyBindings() {
  return bindings;
}

std::span<const KeySequence> keySequences() {
  return sequences;
}

int sequenceCode(size_t index) {
  // ncurses numbers the key capabilities a description adds to the standard ones upward from
  // KEY_MAX, one for each of its added strings; no description has thousands of them.
  return KEY_MAX + 0x1000 + static_cast<int>(index);
}

KeyEvent characterEvent(char32_t ch, bool utf8) {
  // Terminals send either byte for Backspace, depending on their settings.
  if (ch == 8 || ch == 127) return {KeyEvent::pressed, backspaceKey};
  if (ch == 0) return {};
  if (ch < 128) return {KeyEvent::pressed, charKey(static_cast<uint8_t>(ch))};
  // Outside UTF-8 the byte's character depends on a code page this program does not know.
  if (!utf8) return {KeyEvent::refused, {}};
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
  for (size_t index = 0; index < sequences.size(); ++index)
    codes_.emplace_back(sequenceCode(index), sequences[index].key);
}

KeyEvent KeyMap::functionKey(int code) const {
  if (code == KEY_RESIZE) return {KeyEvent::resize, {}};
  for (const auto& [known, key] : codes_)
    if (known == code) return {KeyEvent::pressed, key};
  return {};
}

}  // namespace zd
