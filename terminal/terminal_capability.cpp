// Apart from the rest of the front end: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <string>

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

std::string terminalTypeProblem(const std::string& type, int fd) {
  int status = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(type.c_str(), fd, &status) != OK)
    return "zidoduva: TERM=" + type + " is not a terminal type this system knows";
  // A terminal that cannot place the cursor (a hard-copy or "dumb" one) cannot show the screen.
  char* move = tigetstr("cup");
  bool canMove = move != nullptr && move != reinterpret_cast<char*>(-1) && *move != '\0';
  // Only a check: the description is loaded again when curses starts.
  del_curterm(cur_term);
  set_curterm(saved);
  if (!canMove)
    return "zidoduva: TERM=" + type +
           " is a terminal type that cannot place the cursor; the dialogue needs a full-screen"
           " terminal";
  return {};
}

}  // namespace zd
