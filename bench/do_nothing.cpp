// The baseline of the run benchmarks: starts and ends, linked like zidoduva (libstdc++ and
// ncursesw), doing nothing.
#include <curses.h>

#include <string>

int main(int argc, char**) {
  // Referenced so that both libraries stay linked in; never called.
  if (argc < 0) {
    initscr();
    return static_cast<int>(std::to_string(argc).size());
  }
  return 0;
}
