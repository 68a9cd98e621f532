#include "model/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
using namespace std::string_literals;

void PrintTo(const KeyInput& input, std::ostream* out) {
  if (input.kind == KeyInput::refused)
    *out << "refused";
  else if (input.key.extended())
    *out << "scan " << int(input.key.scan);
  else
    *out << "code " << int(input.key.code);
}

namespace {

using Inputs = std::vector<KeyInput>;
using Time = KeyDecoder::Time;

KeyInput pressed(Key key) {
  return {KeyInput::pressed, key};
}
KeyInput ext(uint8_t scanCode) {
  return pressed(extendedKey(scanCode));
}
KeyInput ch(char c) {
  return pressed(charKey(static_cast<uint8_t>(c)));
}
const KeyInput refused{KeyInput::refused, {}};
const KeyInput esc = pressed(escKey);

std::string shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B)
      text += "ESC ";
    else if (byte < 0x20 || byte >= 0x7F)
      text += "\\x" + std::to_string(byte) + " ";
    else
      text += c;
  }
  return text;
}

void take(KeyDecoder& decoder, Inputs& inputs) {
  while (auto input = decoder.next()) inputs.push_back(*input);
}

// Bytes fed at the times given (ms), each time applying from its byte on; then the time passes
// far beyond every delay, as when the user stops typing.
Inputs fedAt(KeyDecoder decoder, std::string_view bytes, const std::vector<Time>& times) {
  Inputs inputs;
  Time now{1000};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i < times.size()) now = times[i];
    decoder.feed(static_cast<uint8_t>(bytes[i]), now);
    take(decoder, inputs);
  }
  decoder.settle(now + 3600s);
  take(decoder, inputs);
  return inputs;
}

Inputs terminal(std::string_view bytes, std::chrono::milliseconds delay = defaultEscapeDelay) {
  return fedAt(KeyDecoder(KeySource::terminal, delay), bytes, {});
}

Inputs script(std::string_view bytes) {
  KeyDecoder decoder;
  Inputs inputs;
  decoder.feed(bytes);
  decoder.finish();
  take(decoder, inputs);
  return inputs;
}

struct Case {
  std::string bytes;
  Inputs keys;
};

// Every form of every key of this program, as one terminal or another sends it.
const std::vector<Case>& keyForms() {
  static const std::vector<Case> cases = {
      // Cursor keys, normal and application mode.
      {"\x1b[A", {ext(scan::up)}},
      {"\x1b[B", {ext(scan::down)}},
      {"\x1b[C", {ext(scan::right)}},
      {"\x1b[D", {ext(scan::left)}},
      {"\x1bOA", {ext(scan::up)}},
      {"\x1bOB", {ext(scan::down)}},
      {"\x1bOC", {ext(scan::right)}},
      {"\x1bOD", {ext(scan::left)}},
      // Home and End in xterm, vt220 and rxvt forms.
      {"\x1b[H", {ext(scan::home)}},
      {"\x1bOH", {ext(scan::home)}},
      {"\x1b[1~", {ext(scan::home)}},
      {"\x1b[7~", {ext(scan::home)}},
      {"\x1b[F", {ext(scan::end)}},
      {"\x1bOF", {ext(scan::end)}},
      {"\x1b[4~", {ext(scan::end)}},
      {"\x1b[8~", {ext(scan::end)}},
      {"\x1b[2~", {ext(scan::insert)}},
      {"\x1b[3~", {ext(scan::del)}},
      {"\x1b[5~", {ext(scan::pageUp)}},
      {"\x1b[6~", {ext(scan::pageDown)}},
      // F-keys: xterm, vt220/rxvt, the Linux console.
      {"\x1bOP", {ext(59)}},
      {"\x1bOS", {ext(62)}},
      {"\x1b[11~", {ext(59)}},
      {"\x1b[14~", {ext(62)}},
      {"\x1b[[A", {ext(59)}},
      {"\x1b[[E", {ext(63)}},
      {"\x1b[15~", {ext(63)}},
      {"\x1b[21~", {ext(68)}},
      {"\x1b[23~", {ext(scan::f11)}},
      {"\x1b[24~", {ext(scan::f12)}},
      // Ctrl with the cursor keys: xterm (new and old), SS3 with a modifier, rxvt.
      {"\x1b[1;5D", {ext(scan::ctrlLeft)}},
      {"\x1b[1;5C", {ext(scan::ctrlRight)}},
      {"\x1b[1;5H", {ext(scan::ctrlHome)}},
      {"\x1b[1;5F", {ext(scan::ctrlEnd)}},
      {"\x1b[5D", {ext(scan::ctrlLeft)}},
      {"\x1bO5D", {ext(scan::ctrlLeft)}},
      {"\x1bO5C", {ext(scan::ctrlRight)}},
      {"\x1bOd", {ext(scan::ctrlLeft)}},
      {"\x1bOc", {ext(scan::ctrlRight)}},
      {"\x1b[7^", {ext(scan::ctrlHome)}},
      {"\x1b[8^", {ext(scan::ctrlEnd)}},
      {"\x1b[1;5~", {ext(scan::ctrlHome)}},
      // The application keypad with its operators and Enter.
      {"\x1bOp\x1bOy", {ch('0'), ch('9')}},
      {"1\x1bOn"
       "5",
       {ch('1'), ch('.'), ch('5')}},
      {"\x1bOj\x1bOk\x1bOl\x1bOm\x1bOo\x1bOX",
       {ch('*'), ch('+'), ch(','), ch('-'), ch('/'), ch('=')}},
      {"\x1bOM", {pressed(enterKey)}},
      // Keys that this program does not have: read whole, no key, nothing typed.
      {"\x1bO2P", {}},    // Shift-F1
      {"\x1b[1;2P", {}},  // Shift-F1, xterm
      {"\x1b[1;3D", {}},  // Alt-Left
      {"\x1b[1;5A", {}},  // Ctrl-Up
      {"\x1b[5;5~", {}},  // Ctrl-PgUp
      {"\x1b[7$", {}},    // rxvt Shift-Home
      {"\x1b[2@", {}},    // rxvt Ctrl-Shift-Ins
      {"\x1b[a", {}},     // rxvt Shift-Up
      {"\x1b[Z", {}},     // Shift-Tab
      {"\x1b[E", {}},     // the keypad's 5
      {"\x1b[99~", {}},   // no such key
      {"\x1b[[Z", {}},    // no such Linux-console key
      // Reports and replies, swallowed whole.
      {"\x1b[M !!", {}},           // X10 mouse
      {"\x1b[M`00", {}},           // X10 mouse, wheel
      {"\x1b[M\xff\xfe\xfd", {}},  // X10 mouse far out: raw high bytes
      {"\x1b[<0;3;4M", {}},        // SGR mouse press
      {"\x1b[<0;3;4m", {}},        // and release
      {"\x1b[32;3;4M", {}},        // urxvt mouse
      {"\x1b[I\x1b[O", {}},        // focus in, out
      {"\x1b[12;40R", {}},         // cursor position report
      {"\x1b[?64;1;2c", {}},       // device attributes
      {"\x1b[?1;2$y", {}},         // mode report: "$" is an intermediate here
      {"\x1b[1;2 q", {}},          // unknown, with an intermediate
      {"\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20h", {}},  // overlong
      {"\x1b[200~10\x1b[201~", {ch('1'), ch('0')}},  // pasted text is typed, the markers not
  };
  return cases;
}

// The key record's forms and what scripts have always written: CR LF one Enter, ESC NUL Esc.
TEST(KeyDecoderForms, EachFormGivesItsKeyInATerminalAndInAScript) {
  for (const Case& c : keyForms()) {
    EXPECT_EQ(terminal(c.bytes), c.keys) << shown(c.bytes);
    EXPECT_EQ(script(c.bytes), c.keys) << "script: " << shown(c.bytes);
    // Followed by a typed key, which the sequence must neither eat nor be joined with.
    Inputs typed = c.keys;
    typed.push_back(ch('7'));
    EXPECT_EQ(terminal(c.bytes + "7"), typed) << shown(c.bytes) << " 7";
    EXPECT_EQ(script(c.bytes + "7"), typed) << "script: " << shown(c.bytes) << " 7";
  }
}

// A terminal's bytes come split between reads, and slow links spread them out: within the
// escape delay the split changes nothing; beyond it the ESC was typed alone (Esc) or the
// sequence was an Alt key, and what follows is typed anew, never a tail of a sequence that
// the decoder took whole.
TEST(KeyDecoderForms, SplitAtEveryByteWithGapsBelowAndAboveTheDelay) {
  for (const Case& c : keyForms()) {
    for (size_t at = 1; at < c.bytes.size(); ++at) {
      std::vector<Time> times(c.bytes.size(), Time{1000});
      for (size_t i = at; i < times.size(); ++i) times[i] = Time{1000 + 24};
      KeyDecoder decoder(KeySource::terminal, 25ms);
      EXPECT_EQ(fedAt(decoder, c.bytes, times), c.keys) << shown(c.bytes) << " split at " << at;

      for (size_t i = at; i < times.size(); ++i) times[i] = Time{1000 + 26};
      if (c.bytes[0] != '\x1b' || c.bytes.find('\x1b', 1) != std::string::npos) continue;
      Inputs expected = at == 1 ? Inputs{esc} : Inputs{};
      for (const KeyInput& rest : terminal(c.bytes.substr(at))) expected.push_back(rest);
      EXPECT_EQ(fedAt(decoder, c.bytes, times), expected)
          << shown(c.bytes) << " split at " << at << " beyond the delay";
    }
  }
}

TEST(KeyDecoderEscape, EscAloneAnswersOnceTheDelayPasses) {
  for (auto delay : {0ms, 25ms, 1000ms}) {
    KeyDecoder decoder(KeySource::terminal, delay);
    decoder.feed(0x1B, Time{5000});
    ASSERT_TRUE(decoder.deadline());
    EXPECT_EQ(*decoder.deadline(), Time{5000} + delay);
    decoder.settle(*decoder.deadline() - 1ms);
    EXPECT_FALSE(decoder.next()) << delay.count();
    decoder.settle(*decoder.deadline());
    EXPECT_EQ(decoder.next(), esc) << delay.count();
    EXPECT_FALSE(decoder.deadline());
  }
  // ESCDELAY=1000 lets a link split a sequence by most of a second.
  EXPECT_EQ(fedAt(KeyDecoder(KeySource::terminal, 1000ms), "\x1b[1;5D", {Time{0}, Time{900}}),
            Inputs{ext(scan::ctrlLeft)});
  EXPECT_EQ(fedAt(KeyDecoder(KeySource::terminal, 25ms), "\x1b[1;5D", {Time{0}, Time{900}}),
            (Inputs{esc, ch('['), ch('1'), ch(';'), ch('5'), ch('D')}));
  // In one read with no delay at all, the sequence still holds together.
  EXPECT_EQ(terminal("\x1b[D", 0ms), Inputs{ext(scan::left)});
}

TEST(KeyDecoderEscape, WhatFollowsAnEscInATerminal) {
  const std::vector<Case> cases = {
      {"\x1b", {esc}},
      {"\x1b\x1b", {esc, esc}},
      {"\x1b\x1b[A", {esc, ext(scan::up)}},
      {"\x1bx7", {ch('7')}},  // Alt-x is no key of this program
      {"\x1b\xc3\xa9"
       "7",
       {ch('7')}},             // nor is Alt-é, taken whole
      {"\x1b\r7", {ch('7')}},  // nor Alt-Enter
      // Control strings: replies to another program's query, swallowed to their end.
      {"\x1b]11;rgb:0000/0000/0000\x07"
       "7",
       {ch('7')}},
      {"\x1bP1$r0m\x1b\\7", {ch('7')}},
      {"\x1b_any\x1b\\7", {ch('7')}},
      // A control byte ends a string or a sequence that it cannot belong to, and acts.
      {"\x1b]title\r", {pressed(enterKey)}},
      {"\x1b[1\r", {pressed(enterKey)}},
      {"\x1b[1\x1b[A", {ext(scan::up)}},
      {"\x1b[1\x7f", {pressed(backspaceKey)}},
      {"\x1b[" + std::string(10000, '1') + "A7", {ch('7')}},
      // rxvt's "$" ends a sequence only right after one number, not past the kept bytes.
      {"\x1b[" + std::string(14, '0') + ";=$4$q7", {ch('7')}},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal(c.bytes), c.keys) << shown(c.bytes);
  // A string that stalls was the user's Alt key: what is typed after the delay counts.
  EXPECT_EQ(fedAt(KeyDecoder(KeySource::terminal), "\x1b]12", {Time{0}, Time{0}, Time{500}}),
            (Inputs{ch('1'), ch('2')}));
}

TEST(KeyDecoderEscape, InAScriptOnlyBracketOrOStartASequence) {
  const std::vector<Case> cases = {
      {"\x1b", {esc}},           {"\x1b\0[A"s, {esc, ch('['), ch('A')}},  // the key record's Esc
      {"\x1bx", {esc, ch('x')}}, {"\x1b]7", {esc, ch(']'), ch('7')}},
      {"\x1b\x1b", {esc, esc}},  {"\x1b[1;5", {}},  // cut short by the end of the input
  };
  for (const Case& c : cases) EXPECT_EQ(script(c.bytes), c.keys) << shown(c.bytes);
}

// One invalid byte in a burst of typing: refused by itself (the bell), and everything after it,
// Enter included, read as usual.
TEST(KeyDecoderUtf8, AnInvalidByteInEveryPositionIsRefusedAlone) {
  const std::string burst = "12\xc3\xa9\r";
  const Inputs keys = {ch('1'), ch('2'), pressed(charKey(130)), pressed(enterKey)};
  struct Invalid {
    std::string bytes;
    int refusals;
  };
  const Invalid invalid[] = {
      {"\xff", 1},         {"\x80", 1},     {"\xc3", 1},         {"\xe2\x94", 1},
      {"\xf0\x9f\x98", 1}, {"\xc0\xaf", 2}, {"\xed\xa0\x80", 3},  // a surrogate: each byte
  };
  for (const Invalid& bad : invalid) {
    // Not at the very end: there a terminal's decoder waits for the rest of a character.
    for (size_t at = 0; at < burst.size(); ++at) {
      if (at == 3) continue;  // inside the é
      std::string bytes = burst.substr(0, at) + bad.bytes + burst.substr(at);
      Inputs expected = keys;
      expected.insert(expected.begin() + static_cast<long>(at > 3 ? at - 1 : at), bad.refusals,
                      refused);
      EXPECT_EQ(terminal(bytes), expected) << shown(bytes);
      EXPECT_EQ(script(bytes), expected) << "script: " << shown(bytes);
    }
  }
}

TEST(KeyDecoderUtf8, CharactersAndWhatHasNoCode) {
  const std::vector<Case> cases = {
      {"\xe2\x94\x80", {pressed(charKey(196))}},
      {"\xc2\xa0", {pressed(charKey(255))}},
      {"\xe2\x98\xba", {refused}},  // the picture of code 1 is not typed as Ctrl-A
      {"\xe2\x82\xac", {refused}},  // no code for the euro sign
      {"\xe4\xb8\xad", {refused}},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal(c.bytes), c.keys) << shown(c.bytes);
  // Outside a UTF-8 locale no byte above ASCII is a character this program can name.
  EXPECT_EQ(fedAt(KeyDecoder(KeySource::terminal, 25ms, false), "a\xc3\xa9\x80", {}),
            (Inputs{ch('a'), refused, refused, refused}));
}

TEST(KeyDecoderControls, ATerminalInRawModeAndAScriptDiffer) {
  // Raw mode: Enter sends a carriage return, Ctrl-J a line feed; either byte is Backspace.
  EXPECT_EQ(terminal("\r\n\r\x08\x7f\x03\x1a\x13"s + '\0'),
            (Inputs{pressed(enterKey), ch('\n'), pressed(enterKey), pressed(backspaceKey),
                    pressed(backspaceKey), ch(3), ch(26), ch(19)}));
  EXPECT_EQ(script("\r\n\n\x08\x7f\x03"s + '\0'),
            (Inputs{pressed(enterKey), pressed(enterKey), pressed(backspaceKey),
                    pressed(backspaceKey), ch(3)}));
}

TEST(KeyDecoderTable, TheTerminalsOwnStringsComeAfterTheBuiltInForms) {
  KeyDecoder decoder(KeySource::terminal);
  decoder.addSequence("\x1b[25~", extendedKey(scan::f1));  // a description's own F1
  decoder.addSequence("\x1bOw", extendedKey(scan::home));  // keypad 7, which stays a digit
  decoder.addSequence(
      "\x1b"
      "a",
      extendedKey(scan::f1 + 1));
  decoder.addSequence("\x08", extendedKey(scan::f1 + 2));  // a control byte is a key of its own
  EXPECT_EQ(fedAt(decoder,
                  "\x1b[25~\x1bOw\x1b"
                  "a\x08",
                  {}),
            (Inputs{ext(scan::f1), ch('7'), ext(scan::f1 + 1), pressed(backspaceKey)}));
}

TEST(KeyDecoderTable, DroppingTypedKeysKeepsAHalfReadSequence) {
  KeyDecoder decoder(KeySource::terminal);
  decoder.feed("ab\x1b[1;", Time{0});
  decoder.dropDecoded();
  decoder.feed("5D", Time{1});
  EXPECT_EQ(decoder.next(), ext(scan::ctrlLeft));
  EXPECT_FALSE(decoder.next());
}

}  // namespace
}  // namespace zd
