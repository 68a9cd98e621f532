#include "model/keys.h"

#include <array>
#include <string_view>

#include "model/cp437.h"

namespace zd {
namespace {

constexpr char esc = '\x1B';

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

// No known sequence is longer; the bytes of a longer one are not kept, only waited out up to
// its final byte, so that no input can make the decoder grow.
constexpr size_t longestSequence = 8;

bool isContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The number of bytes of a UTF-8 character from its lead byte; 0 for a byte that cannot lead
// one (a stray continuation byte, an overlong lead C0/C1, or F5 to FF beyond Unicode).
size_t utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the byte may follow what is pending; the second byte carries the rules against
// overlong forms, surrogates and code points beyond U+10FFFF.
bool continues(std::string_view pending, uint8_t byte) {
  if (!isContinuation(byte)) return false;
  if (pending.size() != 1) return true;
  switch (static_cast<uint8_t>(pending[0])) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

char32_t decodeUtf8(std::string_view bytes) {
  auto lead = static_cast<uint8_t>(bytes[0]);
  char32_t ch = bytes.size() == 2 ? lead & 0x1F : bytes.size() == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t i = 1; i < bytes.size(); ++i) ch = (ch << 6) | (bytes[i] & 0x3F);
  return ch;
}

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
  if (!pending_.empty() && pending_[0] == esc) {
    if (pending_.size() == 1) {
      if (byte == '[' || byte == 'O') {
        pending_ += static_cast<char>(byte);
        return;
      }
      ready_.push_back(escKey);  // a lone ESC; the byte after it is a key of its own
      pending_.clear();
    } else if (byte >= 64 && byte <= 126) {
      if (pending_.size() <= longestSequence) {
        pending_ += static_cast<char>(byte);
        std::string_view body = std::string_view(pending_).substr(1);
        for (const Sequence& sequence : sequences)
          if (sequence.bytes == body) ready_.push_back(extendedKey(sequence.scan));
      }
      pending_.clear();
      return;
    } else {
      if (pending_.size() <= longestSequence) pending_ += static_cast<char>(byte);
      return;
    }
  } else if (!pending_.empty()) {
    if (continues(pending_, byte)) {
      pending_ += static_cast<char>(byte);
      if (pending_.size() == utf8Length(static_cast<uint8_t>(pending_[0]))) {
        if (auto code = unicodeToCp437(decodeUtf8(pending_)); code && *code >= 128)
          ready_.push_back(charKey(*code));
        pending_.clear();
      }
      return;
    }
    // An unfinished character: its bytes are dropped and this byte starts afresh.
    pending_.clear();
  }

  bool afterCarriageReturn = afterCarriageReturn_;
  afterCarriageReturn_ = false;
  switch (byte) {
    case 0:
      return;
    case 10:
      if (!afterCarriageReturn) ready_.push_back(enterKey);
      return;
    case 13:
      ready_.push_back(enterKey);
      afterCarriageReturn_ = true;
      return;
    case 8:
    case 127:
      ready_.push_back(backspaceKey);
      return;
    case 27:
      pending_ = esc;
      return;
    default:
      break;
  }
  if (byte < 128) {
    ready_.push_back(charKey(byte));
  } else if (utf8Length(byte) != 0) {
    pending_ = static_cast<char>(byte);
  }
}

void KeyDecoder::finish() {
  if (pending_.size() == 1 && pending_[0] == esc) ready_.push_back(escKey);
  pending_.clear();
  afterCarriageReturn_ = false;
}

std::optional<Key> KeyDecoder::next() {
  if (ready_.empty()) return std::nullopt;
  Key key = ready_.front();
  ready_.pop_front();
  return key;
}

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
