#pragma once
// The built program that the whole-run tests start: the one this test binary was linked to test
// (the release tree links its suite twice, once over the portable host layer, each run starting
// its own program).

namespace zd::test {

const char* programPath();

}  // namespace zd::test
