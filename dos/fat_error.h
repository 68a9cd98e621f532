#pragma once
// The one way the disk-image layer reports a failure: a FatError carrying the program's DOS
// failure code (the codes of model/failure.h). Nothing else is thrown for a problem of the image
// or of the host file behind it.

#include "model/failure.h"

namespace zd::fat {

struct FatError {
  int code;
};

[[noreturn]] inline void fail(int failureCode) {
  throw FatError{failureCode};
}

}  // namespace zd::fat
