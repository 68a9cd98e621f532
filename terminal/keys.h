#pragma once
// How the keys that ncurses reports become the PC keys of the dialogue. Two tables hold every
// key: the key codes that ncurses gets from the terminal's description, and the byte sequences
// of the common terminals, which the front end adds to ncurses' own under every terminal type so
// that a key works whichever of its usual forms the terminal sends.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "model/keys.h"

namespace zd {

// A key as the terminal's description names it.
struct KeyBinding {
  int cursesCode;          // a KEY_ constant of ncurses, or 0 when capability names the key
  const char* capability;  // terminfo name of the key (kLFT5 ...), or nullptr
  Key key;
};

// A key as the bytes a terminal sends for it.
struct KeySequence {
  std::string_view bytes;
  Key key;
};

std::span<const KeyBinding> keyBindings();
std::span<const KeySequence> keySequences();

// The key code that the front end has ncurses report for keySequences()[index]: a code of its
// own, above every code that ncurses gives out.
int sequenceCode(size_t index);

// What one input event means to the dialogue.
struct KeyEvent {
  enum Kind {
    pressed,  // key holds the key
    ignored,  // not a key of this program (Alt combinations, unknown function keys, NUL)
    refused,  // a character without a code page 437 code: the bell, no key
    resize,   // the window changed its size
  };
  Kind kind = ignored;
  Key key{};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A character that the terminal sent (not a function key; ESC is the caller's to pair with what
// follows it). Outside a UTF-8 locale ch is a byte, and a byte above ASCII has no code.
KeyEvent characterEvent(char32_t ch, bool utf8);

class KeyMap {
 public:
  // codeOf gives the key code the running terminal reports for a capability, 0 when it has none.
  explicit KeyMap(const std::function<int(const char*)>& codeOf);
  // A key code that ncurses returned as a function key.
  KeyEvent functionKey(int code) const;

 private:
  std::vector<std::pair<int, Key>> codes_;
};

}  // namespace zd
