#pragma once
// The one key decoder: bytes from a terminal or a script to the keys of the dialogue, a pure
// state machine (no I/O, time passed in). It reads escape sequences whole by the ECMA-48 grammar
// (after ESC [ or ESC O: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte
// 0x40-0x7E; the Linux console's ESC [ [ A to E; X10 mouse reports with their three bytes), so
// that a sequence which is no key of this program gives no key and none of its bytes is typed.
// It decodes UTF-8 to code page 437; a byte that is not valid UTF-8 is refused by itself.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/keys.h"

namespace zd {

using namespace std::chrono_literals;

// What a piece of input means to the dialogue.
struct KeyInput {
  enum Kind {
    pressed,  // key holds the key
    refused,  // an invalid byte or a character without a code page 437 code: the bell, no key
  };
  Kind kind = pressed;
  Key key{};
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

enum class KeySource {
  // Standard input: carriage return and line feed are Enter (CR LF one Enter), and ESC starts a
  // sequence only when "[" or "O" follows at once; otherwise it is the Esc key.
  script,
  // A terminal in raw mode: line feed is Ctrl-J; ESC alone is Esc once the escape delay passes
  // with nothing after it; ESC and another key (Alt) is no key; the bytes of one sequence come
  // within the escape delay of each other, and control strings (OSC, DCS, APC, PM, SOS replies)
  // are swallowed whole.
  terminal,
};

inline constexpr std::chrono::milliseconds defaultEscapeDelay = 25ms;

class KeyDecoder {
 public:
  // Times are on any steady clock, as the caller keeps it; a script's feeds need none.
  using Time = std::chrono::milliseconds;

  explicit KeyDecoder(KeySource source = KeySource::script,
                      std::chrono::milliseconds escapeDelay = defaultEscapeDelay, bool utf8 = true);

  // A key string of the terminal's own description, read as that key where the built-in forms
  // give none. Only strings that start with ESC are taken: in raw mode every other byte is a key
  // of its own.
  void addSequence(std::string_view bytes, Key key);

  void feed(uint8_t byte, Time now = {});
  void feed(std::string_view bytes, Time now = {});
  // When an unfinished ESC or sequence is settled if no byte comes before (terminal only);
  // none while nothing waits on time. A byte fed at that very time still belongs to it.
  std::optional<Time> deadline() const;
  // Settles what waits on time when now is at or past deadline(): a lone ESC becomes Esc, an
  // unfinished sequence is dropped.
  void settle(Time now);
  // The end of the input: a lone ESC is Esc, anything unfinished is dropped.
  void finish();

  std::optional<KeyInput> next();
  // Drops the keys decoded but not taken yet; a sequence half read stays so, so that its rest
  // is not typed.
  void dropDecoded() { ready_.clear(); }

 private:
  enum class State { ground, escape, csi, ss3, linuxKey, mouse, string, utf8, altUtf8 };

  void ground(uint8_t byte, Time now);
  void escape(uint8_t byte, Time now);
  void sequenceByte(uint8_t byte, Time now);
  void utf8Byte(uint8_t byte, Time now);
  void complete();
  void abandon() { state_ = State::ground; }
  void press(Key key) { ready_.push_back({KeyInput::pressed, key}); }
  void refuse() { ready_.push_back({KeyInput::refused, {}}); }

  KeySource source_;
  std::chrono::milliseconds escapeDelay_;
  bool utf8_;
  std::vector<std::pair<std::string, Key>> described_;

  State state_ = State::ground;
  Time last_{};  // when the last byte of an unfinished sequence came
  // The sequence so far after its ESC, up to a bound; a longer one is read on but gives no key.
  std::string sequence_;
  bool overlong_ = false;
  size_t awaited_ = 0;     // bytes still to come of an X10 mouse report
  std::string character_;  // the UTF-8 character so far
  bool afterCarriageReturn_ = false;
  std::deque<KeyInput> ready_;
};

// The key that a whole sequence (without its ESC) is among the built-in forms, if any.
std::optional<Key> builtInKey(std::string_view sequence);

}  // namespace zd
