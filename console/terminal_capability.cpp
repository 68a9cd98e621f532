// Apart from the rest of the front end: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include <cstdio>

namespace zd {

void sendCapability(const char* value, std::FILE* stream);

namespace {
std::FILE* target = nullptr;
extern "C" int putToTarget(int ch) { return std::fputc(ch, target); }
}  // namespace

void sendCapability(const char* value, std::FILE* stream) {
  target = stream;
  tputs(value, 1, putToTarget);
  std::fflush(stream);
}

}  // namespace zd
