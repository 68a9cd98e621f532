// The key decoder of standard input on any byte stream: no crash, every key it gives is a key
// the dialogue can receive, and what is held back stays bounded.
#include "model/key_decoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zd::KeyDecoder decoder;
  size_t keys = 0;
  auto drain = [&] {
    while (auto key = decoder.next()) {
      if (key->code == 0 && key->scan == 0) std::abort();  // NUL is no key
      if (key->code != 0 && key->scan != 0) std::abort();
      ++keys;
    }
  };
  for (size_t i = 0; i < size; ++i) {
    decoder.feed(data[i]);
    drain();
  }
  decoder.finish();
  drain();
  if (keys > size) std::abort();  // never more keys than bytes
  return 0;
}
