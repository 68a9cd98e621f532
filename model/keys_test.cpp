#include "model/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/key_decoder.h"

namespace zd {
using namespace std::string_literals;
namespace {

// The keys of a script; refused bytes are no keys there.
std::vector<Key> decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  auto take = [&] {
    while (auto input = decoder.next())
      if (input->kind == KeyInput::pressed) keys.push_back(input->key);
  };
  for (char byte : bytes) {
    decoder.feed(static_cast<uint8_t>(byte));
    take();
  }
  decoder.finish();
  take();
  return keys;
}

struct Case {
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, DecodesTheKeyEncodingOfStandardInput) {
  const Key a = charKey('a'), b = charKey('b');
  const std::vector<Case> cases = {
      {"ab", {a, b}},
      {"\r", {enterKey}},
      {"\n", {enterKey}},
      {"\r\n", {enterKey}},
      {"\n\r", {enterKey, enterKey}},
      {"\r\r\n\n", {enterKey, enterKey, enterKey}},
      {"\r\0\n"s, {enterKey, enterKey}},  // only an adjacent LF joins the CR
      {"\x08\x7F", {backspaceKey, backspaceKey}},
      {"a\0b"s, {a, b}},
      {"\x03\x09\x1A", {ctrlCKey, tabKey, charKey(26)}},
      {"\x1B", {escKey}},
      {"\x1Bx", {escKey, charKey('x')}},
      {"\x1B\x1B", {escKey, escKey}},
      {"\x1B\r", {escKey, enterKey}},
      {"\x1B[A\x1B[B\x1B[C\x1B[D",
       {extendedKey(scan::up), extendedKey(scan::down), extendedKey(scan::right),
        extendedKey(scan::left)}},
      {"\x1B[H\x1B[F", {extendedKey(scan::home), extendedKey(scan::end)}},
      {"\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
       {extendedKey(scan::insert), extendedKey(scan::del), extendedKey(scan::pageUp),
        extendedKey(scan::pageDown)}},
      {"\x1B[1;5C\x1B[1;5D\x1B[1;5F\x1B[1;5H",
       {extendedKey(scan::ctrlRight), extendedKey(scan::ctrlLeft), extendedKey(scan::ctrlEnd),
        extendedKey(scan::ctrlHome)}},
      {"\x1BOP\x1BOQ\x1BOR\x1BOS",
       {extendedKey(59), extendedKey(60), extendedKey(61), extendedKey(62)}},
      {"\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~",
       {extendedKey(63), extendedKey(64), extendedKey(65), extendedKey(66), extendedKey(67),
        extendedKey(68), extendedKey(scan::f11), extendedKey(scan::f12)}},
      // Unknown sequences are read whole, up to the final byte, and give nothing.
      {"\x1B[Za", {a}},
      {"\x1B[1;2Ca", {a}},
      {"\x1BOAa", {extendedKey(scan::up), a}},  // application mode, as a terminal sends it
      {"\x1B[99~b", {b}},
      {"\x1B[" + std::string(10000, '1') + "Ab", {b}},
      {"\x1B[1;5", {}},  // cut short by the end of the input
      {"\x1BO", {}},
      // UTF-8 to code page 437.
      {"\xC3\xA9", {charKey(130)}},  // é
      {"\xE2\x94\x80\xE2\x94\x98", {charKey(196), charKey(217)}},
      {"\xC2\xA0", {charKey(255)}},
      {"\xE2\x98\xBA", {}},  // the picture of code 1 is not typed as Ctrl-A
      {"\xE2\x82\xAC"
       "a",
       {a}},  // no code for the euro sign
      {"\xF0\x9F\x98\x80"
       "a",
       {a}},  // nor for anything beyond the first plane
      {"\xFF"
       "a\x80"
       "b",
       {a, b}},  // bytes that cannot start a character
      {"\xC3"
       "a",
       {a}},  // a character cut short
      {"\xE2\x94"
       "\xC3\xA9",
       {charKey(130)}},
      {"\xC0\xAF"
       "a",
       {a}},  // an overlong "/"
      {"\xE0\x80\xAF"
       "a",
       {a}},
      {"\xED\xA0\x80"
       "a",
       {a}},  // a surrogate
      {"\xF4\x90\x80\x80"
       "a",
       {a}},  // beyond U+10FFFF
      {"\xC3", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, KeepsStateAcrossFeedsAndWaitsForTheByteAfterEsc) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  EXPECT_FALSE(decoder.next());  // could still become a sequence
  decoder.feed('[');
  decoder.feed('D');
  EXPECT_EQ(decoder.next(), (KeyInput{KeyInput::pressed, extendedKey(scan::left)}));
  decoder.feed('\r');
  EXPECT_EQ(decoder.next(), (KeyInput{KeyInput::pressed, enterKey}));
  decoder.feed('\n');  // the LF of the same line end, even when it comes in a later read
  EXPECT_FALSE(decoder.next());
}

TEST(EncodeKey, DecodesBackToTheSameKey) {
  std::vector<Key> keys;
  for (int code = 1; code < 256; ++code)
    if (code != 10 && code != 127) keys.push_back(charKey(static_cast<uint8_t>(code)));
  for (uint8_t s : {scan::up, scan::down, scan::left, scan::right, scan::home, scan::end,
                    scan::insert, scan::del, scan::pageUp, scan::pageDown, scan::ctrlLeft,
                    scan::ctrlRight, scan::ctrlEnd, scan::ctrlHome, scan::f11, scan::f12})
    keys.push_back(extendedKey(s));
  for (uint8_t s = scan::f1; s <= scan::f10; ++s) keys.push_back(extendedKey(s));

  std::string recording;
  for (Key key : keys) {
    std::string bytes = encodeKey(key);
    ASSERT_FALSE(bytes.empty()) << int(key.code) << "/" << int(key.scan);
    EXPECT_EQ(decode(bytes), std::vector<Key>{key}) << int(key.code) << "/" << int(key.scan);
    recording += bytes;
  }
  // As a whole recording too: an Esc before "[" or "O" must not start a sequence.
  recording += encodeKey(escKey) + "[A" + encodeKey(escKey) + "OP";
  keys.insert(keys.end(), {escKey, charKey('['), charKey('A'), escKey, charKey('O'), charKey('P')});
  EXPECT_EQ(decode(recording), keys);
}

TEST(EncodeKey, KeysWithoutAnEncodingGiveNothing) {
  EXPECT_EQ(encodeKey(charKey(10)), "");
  EXPECT_EQ(encodeKey(charKey(127)), "");
  EXPECT_EQ(encodeKey(extendedKey(30)), "");  // an Alt combination
  EXPECT_EQ(encodeKey(enterKey), "\r");
}

}  // namespace
}  // namespace zd
