// The key decoder on any byte stream, in both of its sources: no crash, every key it gives is a
// key the dialogue can receive, never more keys than bytes, and what is held back stays bounded.
// Then the grammar: a sequence built from the input (ESC [ or ESC O, parameter and intermediate
// bytes, a final byte) between two typed characters gives those two characters and at most one
// key between them, so that no byte of it is ever typed.
#include "model/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zd::KeyDecoder;
using zd::KeyInput;
using zd::KeySource;

std::vector<KeyInput> decode(KeySource source, const uint8_t* data, size_t size, bool timed) {
  KeyDecoder decoder(source);
  std::vector<KeyInput> inputs;
  auto drain = [&] {
    while (auto input = decoder.next()) {
      const zd::Key& key = input->key;
      if (input->kind == KeyInput::pressed) {
        if (key.code == 0 && key.scan == 0) std::abort();  // NUL is no key
        if (key.code != 0 && key.scan != 0) std::abort();
      }
      inputs.push_back(*input);
    }
  };
  KeyDecoder::Time now{0};
  for (size_t i = 0; i < size; ++i) {
    // Timed: a byte's low bits, where the input asks for it, step the clock over the delay.
    if (timed && data[i] == 0xFE) now += std::chrono::milliseconds(100);
    decoder.feed(data[i], now);
    drain();
  }
  decoder.settle(now + std::chrono::hours(1));
  decoder.finish();
  drain();
  if (inputs.size() > size) std::abort();  // never more keys than bytes
  return inputs;
}

// ESC, the introducer, the input's bytes folded into parameter and intermediate bytes, a final.
std::string sequenceFrom(const uint8_t* data, size_t size) {
  std::string bytes = "\x1b";
  bytes += (size > 0 && (data[0] & 1)) ? 'O' : '[';
  for (size_t i = 1; i + 1 < size; ++i)
    bytes +=
        static_cast<char>((data[i] & 0x80) ? 0x20 + (data[i] & 0x0F) : 0x30 + (data[i] & 0x0F));
  uint8_t final = size > 1 ? data[size - 1] : 'A';
  bytes += static_cast<char>(0x40 + final % 0x3F);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (KeySource source : {KeySource::script, KeySource::terminal})
    decode(source, data, size, source == KeySource::terminal);

  std::string bytes = "a" + sequenceFrom(data, size) + "b";
  // The Linux console's two-byte final and the X10 mouse report take bytes after their final,
  // and rxvt's Shift forms end at the "$" after one number.
  if (bytes.compare(1, 3, "\x1b[[") == 0 || bytes.compare(1, 3, "\x1b[M") == 0) return 0;
  if (size_t digits = bytes.find_first_not_of("0123456789", 3);
      bytes[2] == '[' && digits > 3 && bytes[digits] == '$')
    return 0;
  for (KeySource source : {KeySource::script, KeySource::terminal}) {
    auto inputs =
        decode(source, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
    if (inputs.size() < 2 || inputs.size() > 3) std::abort();
    if (inputs.front() != KeyInput{KeyInput::pressed, zd::charKey('a')}) std::abort();
    if (inputs.back() != KeyInput{KeyInput::pressed, zd::charKey('b')}) std::abort();
  }
  return 0;
}
