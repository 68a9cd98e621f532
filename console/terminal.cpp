// Stand-in until the terminal front end lands: refuses to start.
#include "console/terminal.h"

#include "console/settings.h"

namespace zd {

class Terminal {};

// Always throws, so a caller meets WrongSetting at construction and never holds an object from it;
// the destructor below does not run for that attempt.
TerminalFrontEnd::TerminalFrontEnd() {
  throw WrongSetting{"zidoduva: the terminal front end is not available in this build"};
}
TerminalFrontEnd::~TerminalFrontEnd() = default;
bool TerminalFrontEnd::canShowColors() const { return false; }
void TerminalFrontEnd::show(const Screen&) {}
// Answers at once with no key; waitKey has no such empty value to return, so it can only leave by
// throwing.
std::optional<Key> TerminalFrontEnd::pollKey(const Screen&) { return std::nullopt; }
Key TerminalFrontEnd::waitKey(const Screen&) { throw InputEnded{"terminal"}; }
void TerminalFrontEnd::discardTypedAhead() {}
void TerminalFrontEnd::beforeClear(const Screen&) {}
void TerminalFrontEnd::finish(const Screen&) {}

}  // namespace zd
