#pragma once
// Keys as the dialogue sees them: a character code 1 to 255, or code 0 and a PC scan code for an
// extended key. Also the one form of each key that a key record writes (key_decoder.h reads it
// back, with every other form a terminal sends).

#include <cstdint>
#include <string>

namespace zd {

struct Key {
  uint8_t code = 0;  // 0: extended key
  uint8_t scan = 0;  // scan code of an extended key, 0 otherwise
  bool extended() const { return code == 0; }
  friend bool operator==(Key, Key) = default;
};

namespace scan {
inline constexpr uint8_t f1 = 59, f10 = 68, f11 = 133, f12 = 134;
inline constexpr uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79,
                         down = 80, pageDown = 81, insert = 82, del = 83;
inline constexpr uint8_t ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlHome = 119;
}  // namespace scan

inline constexpr Key charKey(uint8_t code) {
  return Key{code, 0};
}
inline constexpr Key extendedKey(uint8_t scanCode) {
  return Key{0, scanCode};
}
inline constexpr Key enterKey{13, 0};
inline constexpr Key escKey{27, 0};
inline constexpr Key backspaceKey{8, 0};
inline constexpr Key tabKey{9, 0};
inline constexpr Key ctrlCKey{3, 0};

// The bytes that decode back to this key in a script (Enter as a carriage return, extended keys as
// their ESC sequences, characters 128 to 255 as UTF-8 of their code page 437 glyph). Keys that have
// no encoding give "".
std::string encodeKey(Key key);

}  // namespace zd
