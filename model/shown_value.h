#pragma once
// How a message quotes a value from outside (a setting of the command line, the environment or a
// DOSBox configuration, the terminal type): kept short and printable, so that the message stays
// one line and nothing in it acts on the terminal.

#include <string>
#include <string_view>

namespace zd {

// The longest part of a value that a message shows.
inline constexpr size_t shownValueLimit = 200;

// value as a message shows it: control characters as '?', and past shownValueLimit bytes cut at
// a character boundary with "..." after it.
std::string shownValue(std::string_view value);

}  // namespace zd
