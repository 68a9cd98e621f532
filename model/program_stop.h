#pragma once
// The base of every exception by which this program ends a step, a dialogue or a run (a failure,
// a break, the input's end, a signal, a wrong setting): main catches it last, so that none of
// them can end the process without its one line on standard error. The standard library's own
// exceptions remain std::exception.

namespace zd {

struct ProgramStop {};

}  // namespace zd
