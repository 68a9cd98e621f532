#include "model/keys.h"

#include <array>
#include <string_view>

#include "model/cp437.h"

namespace zd {
namespace {

constexpr char esc = '\x1B';

// The one form of each extended key that a record writes: the xterm form, which every terminal
// description's own forms are read beside.
struct Sequence {
  std::string_view bytes;  // after the ESC
  uint8_t scan;
};

constexpr std::array<Sequence, 26> sequences = {{
    {"[A", scan::up},         {"[B", scan::down},         {"[C", scan::right},
    {"[D", scan::left},       {"[H", scan::home},         {"[F", scan::end},
    {"[2~", scan::insert},    {"[3~", scan::del},         {"[5~", scan::pageUp},
    {"[6~", scan::pageDown},  {"[1;5C", scan::ctrlRight}, {"[1;5D", scan::ctrlLeft},
    {"[1;5F", scan::ctrlEnd}, {"[1;5H", scan::ctrlHome},  {"OP", scan::f1},
    {"OQ", scan::f1 + 1},     {"OR", scan::f1 + 2},       {"OS", scan::f1 + 3},
    {"[15~", scan::f1 + 4},   {"[17~", scan::f1 + 5},     {"[18~", scan::f1 + 6},
    {"[19~", scan::f1 + 7},   {"[20~", scan::f1 + 8},     {"[21~", scan::f10},
    {"[23~", scan::f11},      {"[24~", scan::f12},
}};

}  // namespace

std::string encodeKey(Key key) {
  if (key.extended()) {
    for (const Sequence& sequence : sequences)
      if (sequence.scan == key.scan) return std::string(1, esc) + std::string(sequence.bytes);
    return "";
  }
  switch (key.code) {
    case 10:   // Ctrl-J: both line feed and carriage return read as Enter
    case 127:  // read as Backspace
      return "";
    case 27:
      // A NUL is no key but ends the ESC, so that an Esc followed by "[" or "O" is not read back
      // as the start of a key sequence.
      return std::string("\x1B\0", 2);
    default:
      break;
  }
  if (key.code < 128) return std::string(1, static_cast<char>(key.code));
  std::string bytes;
  appendUtf8(bytes, key.code);
  return bytes;
}

}  // namespace zd
