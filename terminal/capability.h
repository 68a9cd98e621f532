#pragma once
// The terminal description's strings, for the front end's few uses of them beside curses.

#include <cstdio>
#include <string>

namespace zd {

// The description's string for a terminfo capability, or nullptr when the terminal type has
// none (absent or cancelled). The string may be changed in place: the loaded description is
// the running terminal's own copy.
char* stringCapability(const char* name);
// Sends one terminfo string to a stream, its padding included.
void sendCapability(const char* value, std::FILE* stream);
// Why curses cannot run this terminal type (a WrongSetting message), or "" when it can.
std::string terminalTypeProblem(const std::string& type, int fd);

}  // namespace zd
