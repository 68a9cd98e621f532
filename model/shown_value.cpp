#include "model/shown_value.h"

namespace zd {

std::string shownValue(std::string_view value) {
  bool cut = value.size() > shownValueLimit;
  if (cut) {
    size_t end = shownValueLimit;
    // Backing up over UTF-8 continuation bytes keeps a cut name valid text in a UTF-8 terminal.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    value = value.substr(0, end);
  }
  std::string shown(value);
  // A line end or an escape sequence inside a quoted value would break the one-line report or
  // act on the user's terminal.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (cut) shown += "...";
  return shown;
}

}  // namespace zd
