#pragma once
// How the key events of a Win32 console become the PC keys of the dialogue. Pure: an event is
// given as its plain fields, so the rules (and their tests) need no console.

#include <cstdint>

#include "model/key_decoder.h"
#include "model/keys.h"

namespace zd::wincon {

// The fields of a console key event (KEY_EVENT_RECORD) that decide the key.
struct KeyEventFields {
  bool keyDown = true;
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  char16_t character = 0;     // UnicodeChar: UTF-16, 0 for none
  uint32_t controlState = 0;  // dwControlKeyState
};

// The Win32 values the rules use, spelt out so that this header needs no <windows.h>; the front
// end checks them against it when it is compiled.
namespace vk {
inline constexpr uint16_t cancel = 0x03, back = 0x08, pageUp = 0x21, pageDown = 0x22, end = 0x23,
                          home = 0x24, left = 0x25, up = 0x26, right = 0x27, down = 0x28,
                          insert = 0x2D, del = 0x2E, f1 = 0x70, f12 = 0x7B, packet = 0xE7;
}  // namespace vk
namespace control {
inline constexpr uint32_t rightAlt = 0x01, leftAlt = 0x02, rightCtrl = 0x04, leftCtrl = 0x08,
                          shift = 0x10;
}  // namespace control

// What one key event means.
struct KeyMeaning {
  enum Kind {
    ignored,     // not a key of this program: a release, a modifier alone, Alt combinations, an
                 // empty event
    pressed,     // key holds the key
    breakKey,    // Ctrl-Break
    refused,     // a character without a code page 437 code: the bell, no key
    forDecoder,  // character came without a virtual key: for the key decoder
  };
  Kind kind = ignored;
  Key key{};
  char32_t character = 0;
  friend bool operator==(const KeyMeaning&, const KeyMeaning&) = default;
};

KeyMeaning meaningOf(const KeyEventFields& event);

// Hands a character that came without a virtual key to the key decoder, as the UTF-8 bytes that
// a terminal would have sent for it: the one place where console input meets the decoder.
void feedCharacter(KeyDecoder& decoder, char32_t character);

}  // namespace zd::wincon
