// Apart from the rest of the front end: term.h defines a macro for every capability name.
#include "terminal/capability.h"

#include <curses.h>
#include <term.h>

#include "model/shown_value.h"

namespace zd {

namespace {
std::FILE* target = nullptr;
extern "C" int putToTarget(int ch) {
  return std::fputc(ch, target);
}
}  // namespace

char* stringCapability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr answers nullptr for a capability the type lacks or cancels, and -1 for a name
  // that is no string capability; both are none here.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

void sendCapability(const char* value, std::FILE* stream) {
  target = stream;
  tputs(value, 1, putToTarget);
  std::fflush(stream);
}

std::string terminalTypeProblem(const std::string& type, int fd) {
  int status = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(type.c_str(), fd, &status) != OK)
    return "zidoduva: TERM=" + shownValue(type) + " is not a terminal type this system knows";
  // A terminal that cannot place the cursor (a hard-copy or "dumb" one) cannot show the screen.
  const char* move = stringCapability("cup");
  bool canMove = move != nullptr && *move != '\0';
  // Only a check: the description is loaded again when curses starts.
  del_curterm(cur_term);
  set_curterm(saved);
  if (!canMove)
    return "zidoduva: TERM=" + shownValue(type) +
           " is a terminal type that cannot place the cursor; the dialogue needs a full-screen"
           " terminal";
  return {};
}

}  // namespace zd
