#pragma once
// How the keys that ncurses reports become the PC keys of the dialogue. One table holds every
// extended key; the keys that ncurses has no fixed code for (the Ctrl forms of the cursor keys)
// are named by their terminfo capability and get their code from the running terminal.

#include <functional>
#include <span>
#include <vector>

#include "model/keys.h"

namespace zd {

struct KeyBinding {
  int cursesCode;          // a KEY_ constant of ncurses, or 0 when capability names the key
  const char* capability;  // terminfo name of the key (kLFT5 ...), or nullptr
  Key key;
};

// The whole table.
std::span<const KeyBinding> keyBindings();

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

// A character that get_wch returned (not a function key; ESC is the caller's to pair with what
// follows it).
KeyEvent characterEvent(char32_t ch);

class KeyMap {
 public:
  // codeOf gives the key code the running terminal reports for a capability, 0 when it has none.
  explicit KeyMap(const std::function<int(const char*)>& codeOf);
  // A key code that get_wch returned with KEY_CODE_YES.
  KeyEvent functionKey(int code) const;

 private:
  std::vector<std::pair<int, Key>> codes_;
};

}  // namespace zd
