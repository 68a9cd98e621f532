#include "model/key_decoder.h"

#include <array>
#include <charconv>

#include "model/cp437.h"

namespace zd {
namespace {

constexpr uint8_t esc = 0x1B;

// No key of this program has a longer sequence; what is longer is read to its end, not kept.
constexpr size_t longestKept = 16;

bool isParameter(uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool isFinal(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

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

constexpr Key fKey(int n) {
  return extendedKey(static_cast<uint8_t>(n <= 10 ? scan::f1 + n - 1 : scan::f11 + n - 11));
}

// The parameters of a sequence as numbers: only plain decimal ones separated by ";" (a private
// marker such as "<" or "?" makes the sequence a report or a reply, never a key). An empty
// parameter is 1, as a modifier's default is. At most two are needed for any key.
struct Parameters {
  std::array<int, 2> values{};
  size_t count = 0;
  bool plain = true;
};

Parameters parametersOf(std::string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    int value = 1;
    if (!part.empty()) {
      auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (error != std::errc() || rest != part.data() + part.size() || value > 999) {
        parameters.plain = false;
        return parameters;
      }
    }
    if (parameters.count == parameters.values.size()) {
      parameters.plain = false;
      return parameters;
    }
    parameters.values[parameters.count++] = value;
    if (end == std::string_view::npos) return parameters;
    start = end + 1;
  }
}

// The modifier of xterm's forms: 1 none, 5 Ctrl; others (Shift, Alt, their mixtures) make keys
// that this program does not have.
enum class Modifier { none, ctrl, other };

Modifier modifierOf(int value) {
  return value == 1 ? Modifier::none : value == 5 ? Modifier::ctrl : Modifier::other;
}

// Cursor keys, Home, End and F1 to F4 by their final byte: ESC [ A, ESC O A, with xterm's
// modifier as ESC [ 1 ; 5 D, ESC O 5 D, or the old ESC [ 5 D.
std::optional<Key> cursorKey(char final, Modifier modifier) {
  if (modifier == Modifier::other) return std::nullopt;
  bool ctrl = modifier == Modifier::ctrl;
  switch (final) {
    case 'A':
      return ctrl ? std::nullopt : std::optional(extendedKey(scan::up));
    case 'B':
      return ctrl ? std::nullopt : std::optional(extendedKey(scan::down));
    case 'C':
      return extendedKey(ctrl ? scan::ctrlRight : scan::right);
    case 'D':
      return extendedKey(ctrl ? scan::ctrlLeft : scan::left);
    case 'H':
      return extendedKey(ctrl ? scan::ctrlHome : scan::home);
    case 'F':
      return extendedKey(ctrl ? scan::ctrlEnd : scan::end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ctrl ? std::nullopt : std::optional(fKey(final - 'P' + 1));
    default:
      return std::nullopt;
  }
}

// vt220 and rxvt keys by their number: ESC [ 3 ~.
std::optional<Key> numberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return extendedKey(scan::home);
    case 2:
      return extendedKey(scan::insert);
    case 3:
      return extendedKey(scan::del);
    case 4:
    case 8:
      return extendedKey(scan::end);
    case 5:
      return extendedKey(scan::pageUp);
    case 6:
      return extendedKey(scan::pageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return fKey(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return fKey(number - 11);
    case 23:
    case 24:
      return fKey(number - 12);
    default:
      return std::nullopt;
  }
}

std::optional<Key> ctrlNumberedKey(int number) {
  if (number == 1 || number == 7) return extendedKey(scan::ctrlHome);
  if (number == 4 || number == 8) return extendedKey(scan::ctrlEnd);
  return std::nullopt;
}

std::optional<Key> csiKey(std::string_view body) {
  char final = body.back();
  Parameters parameters = parametersOf(body.substr(0, body.size() - 1));
  if (!parameters.plain) return std::nullopt;
  int first = parameters.count > 0 ? parameters.values[0] : 1;
  int second = parameters.count > 1 ? parameters.values[1] : 1;
  switch (final) {
    case '~':
      if (parameters.count == 0) return std::nullopt;
      if (modifierOf(second) == Modifier::none) return numberedKey(first);
      if (modifierOf(second) == Modifier::ctrl) return ctrlNumberedKey(first);
      return std::nullopt;
    case '^':  // rxvt's Ctrl forms
      return parameters.count == 1 ? ctrlNumberedKey(first) : std::nullopt;
    case '$':  // rxvt's Shift forms: keys this program does not have
    case '@':
      return std::nullopt;
    default:
      break;
  }
  if (parameters.count == 2 && first == 1) return cursorKey(final, modifierOf(second));
  if (parameters.count == 1) return cursorKey(final, modifierOf(first));
  if (parameters.count == 0) return cursorKey(final, Modifier::none);
  return std::nullopt;
}

std::optional<Key> ss3Key(std::string_view body) {
  char final = body.back();
  std::string_view parameterText = body.substr(0, body.size() - 1);
  if (parameterText.empty()) {
    // The application keypad.
    constexpr std::string_view keypad = "pqrstuvwxy";
    if (size_t digit = keypad.find(final); digit != std::string_view::npos)
      return charKey(static_cast<uint8_t>('0' + digit));
    switch (final) {
      case 'j':
        return charKey('*');
      case 'k':
        return charKey('+');
      case 'l':
        return charKey(',');
      case 'm':
        return charKey('-');
      case 'n':
        return charKey('.');
      case 'o':
        return charKey('/');
      case 'X':
        return charKey('=');
      case 'M':
        return enterKey;
      case 'c':  // rxvt's Ctrl-Right and Ctrl-Left
        return extendedKey(scan::ctrlRight);
      case 'd':
        return extendedKey(scan::ctrlLeft);
      default:
        return cursorKey(final, Modifier::none);
    }
  }
  Parameters parameters = parametersOf(parameterText);
  if (!parameters.plain || parameters.count != 1) return std::nullopt;
  return cursorKey(final, modifierOf(parameters.values[0]));
}

}  // namespace

std::optional<Key> builtInKey(std::string_view sequence) {
  if (sequence.size() < 2) return std::nullopt;
  std::string_view body = sequence.substr(1);
  if (sequence[0] == 'O') return ss3Key(body);
  if (sequence[0] != '[') return std::nullopt;
  if (body.size() == 2 && body[0] == '[') {
    // The Linux console's F1 to F5.
    if (body[1] >= 'A' && body[1] <= 'E') return fKey(body[1] - 'A' + 1);
    return std::nullopt;
  }
  return csiKey(body);
}

KeyDecoder::KeyDecoder(KeySource source, std::chrono::milliseconds escapeDelay, bool utf8)
    : source_(source), escapeDelay_(escapeDelay), utf8_(utf8) {}

void KeyDecoder::addSequence(std::string_view bytes, Key key) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != esc) return;
  described_.emplace_back(std::string(bytes.substr(1)), key);
}

void KeyDecoder::feed(std::string_view bytes, Time now) {
  for (char byte : bytes) feed(static_cast<uint8_t>(byte), now);
}

std::optional<KeyDecoder::Time> KeyDecoder::deadline() const {
  if (source_ != KeySource::terminal) return std::nullopt;
  if (state_ == State::ground || state_ == State::utf8 || state_ == State::altUtf8)
    return std::nullopt;
  return last_ + escapeDelay_;
}

void KeyDecoder::settle(Time now) {
  std::optional<Time> due = deadline();
  if (!due || now < *due) return;
  if (state_ == State::escape) press(escKey);
  abandon();
}

void KeyDecoder::finish() {
  if (state_ == State::escape) press(escKey);
  // The bytes of a character cut short by the end are as invalid as any.
  if (state_ == State::utf8) refuse();
  abandon();
  afterCarriageReturn_ = false;
}

std::optional<KeyInput> KeyDecoder::next() {
  if (ready_.empty()) return std::nullopt;
  KeyInput input = ready_.front();
  ready_.pop_front();
  return input;
}

void KeyDecoder::feed(uint8_t byte, Time now) {
  // A terminal sends a sequence in one go; one whose rest does not follow in time was an Esc
  // or an Alt key that the user typed, and what comes now is typed anew. A byte that comes
  // just at the deadline still belongs: with a delay of 0, the bytes of one read hold together.
  if (std::optional<Time> due = deadline(); due && now > *due) settle(now);
  switch (state_) {
    case State::ground:
      ground(byte, now);
      return;
    case State::escape:
      escape(byte, now);
      return;
    case State::utf8:
    case State::altUtf8:
      utf8Byte(byte, now);
      return;
    default:
      sequenceByte(byte, now);
      return;
  }
}

void KeyDecoder::ground(uint8_t byte, Time now) {
  bool afterCarriageReturn = afterCarriageReturn_;
  afterCarriageReturn_ = false;
  switch (byte) {
    case 0:
      return;
    case 10:
      if (source_ == KeySource::terminal)
        press(charKey(10));  // Ctrl-J: the terminal is in raw mode, Enter sends a carriage return
      else if (!afterCarriageReturn)
        press(enterKey);
      return;
    case 13:
      press(enterKey);
      afterCarriageReturn_ = source_ == KeySource::script;
      return;
    case 8:
    case 127:
      // Terminals send either byte for Backspace, depending on their settings.
      press(backspaceKey);
      return;
    case esc:
      state_ = State::escape;
      last_ = now;
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    press(charKey(byte));
  } else if (utf8_ && utf8Length(byte) != 0) {
    character_.assign(1, static_cast<char>(byte));
    state_ = State::utf8;
  } else {
    // A byte that cannot start a character; outside UTF-8 the byte's character depends on a
    // code page this program does not know.
    refuse();
  }
}

void KeyDecoder::escape(uint8_t byte, Time now) {
  last_ = now;
  sequence_.clear();
  overlong_ = false;
  if (byte == '[') {
    state_ = State::csi;
    sequence_ = '[';
    return;
  }
  if (byte == 'O') {
    state_ = State::ss3;
    sequence_ = 'O';
    return;
  }
  if (byte == esc) {
    press(escKey);  // and the second ESC waits in its turn
    return;
  }
  if (source_ == KeySource::script) {
    press(escKey);
    state_ = State::ground;
    ground(byte, now);
    return;
  }
  // ESC and another byte from a terminal: a control string (a reply to some program's query),
  // or a key with Alt, which is no key of this program; an Alt character is taken whole.
  if (byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X') {
    state_ = State::string;
    return;
  }
  if (byte >= 0x80 && utf8_ && utf8Length(byte) != 0) {
    character_.assign(1, static_cast<char>(byte));
    state_ = State::altUtf8;
    return;
  }
  state_ = State::ground;
  for (const auto& [bytes, key] : described_)
    if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) == byte) press(key);
}

void KeyDecoder::sequenceByte(uint8_t byte, Time now) {
  last_ = now;
  switch (state_) {
    case State::mouse:
      // An X10 mouse report: three bytes of button and position, whatever their values.
      if (--awaited_ == 0) state_ = State::ground;
      return;
    case State::string:
      // Ended by BEL or by ESC \ (the ESC starts anew and its "\" is no key); another control
      // byte is typed, so that a lone Alt key cannot swallow what is typed after it.
      if (byte == 0x07) {
        state_ = State::ground;
      } else if (byte == esc || byte < 0x20 || byte == 0x7F) {
        state_ = State::ground;
        ground(byte, now);
      }
      return;
    case State::linuxKey:
      if (!isFinal(byte)) break;
      sequence_ += static_cast<char>(byte);
      complete();
      return;
    default:
      break;
  }
  if (state_ == State::linuxKey) {
    abandon();
    ground(byte, now);
    return;
  }
  bool csi = state_ == State::csi;
  bool first = sequence_.size() == 1;
  if (isParameter(byte) || isIntermediate(byte) || isFinal(byte)) {
    if (sequence_.size() < longestKept)
      sequence_ += static_cast<char>(byte);
    else
      overlong_ = true;
  }
  if (isParameter(byte)) return;
  if (isIntermediate(byte)) {
    // rxvt ends its Shift forms with "$", an intermediate byte by the grammar: after one plain
    // number it ends the sequence (no reply of a terminal has that shape).
    if (csi && byte == '$' && !overlong_ && sequence_.size() >= 3 &&
        sequence_.find_first_not_of("0123456789", 1) == sequence_.size() - 1)
      complete();
    return;
  }
  if (isFinal(byte)) {
    if (csi && first && byte == '[') {
      state_ = State::linuxKey;
      return;
    }
    if (csi && first && byte == 'M') {
      state_ = State::mouse;
      awaited_ = 3;
      return;
    }
    complete();
    return;
  }
  // Not a byte of a sequence: the sequence so far is no key, and this byte is read anew.
  abandon();
  ground(byte, now);
}

void KeyDecoder::complete() {
  state_ = State::ground;
  if (overlong_) return;
  std::optional<Key> key = builtInKey(sequence_);
  if (!key)
    for (const auto& [bytes, described] : described_)
      if (bytes == sequence_) key = described;
  if (key) press(*key);
}

void KeyDecoder::utf8Byte(uint8_t byte, Time now) {
  bool typed = state_ == State::utf8;
  if (!continues(character_, byte)) {
    // A character cut short is refused by itself; this byte starts afresh.
    if (typed) refuse();
    state_ = State::ground;
    ground(byte, now);
    return;
  }
  character_ += static_cast<char>(byte);
  if (character_.size() < utf8Length(static_cast<uint8_t>(character_[0]))) return;
  state_ = State::ground;
  if (!typed) return;
  // Only the upper half of the code page is typed as characters: a glyph whose code is a
  // control code (a smiley is code 1) would otherwise act as a Ctrl key.
  if (auto code = unicodeToCp437(decodeUtf8(character_)); code && *code >= 128)
    press(charKey(*code));
  else
    refuse();
}

}  // namespace zd
