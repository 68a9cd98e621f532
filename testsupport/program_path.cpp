#include "testsupport/program_path.h"

namespace zd::test {

// A definition of this one file rather than of every test file, so that the test files compile
// once for both suites of a tree.
const char* programPath() {
  return ZIDODUVA_BINARY;
}

}  // namespace zd::test
