// Apart from the rest of the front end: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include <cstdio>

namespace zd {

void sendCapability(const char* value, std::FILE* stream);

namespace {
std::FILE* target = nullptr;
extern "C" int putToTarget(int ch) {
  return std::fputc(ch, target);
}
}  // namespace

void sendCapability(const char* value, std::FILE* stream) {
  target = stream;
  tputs(value, 1, putToTarget);
  std::fflush(stream);
}

}  // namespace zd

namespace zd {

bool knownTerminalType(const char* type, int fd) {
  int status = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(type, fd, &status) != OK) return false;
  // Only a check: the description is loaded again when curses starts.
  del_curterm(cur_term);
  set_curterm(saved);
  return true;
}

}  // namespace zd
