#pragma once
// The one way the disk-image layer reports a failure: a FatError carrying the program's DOS
// failure code (the codes of model/failure.h). Nothing else is thrown for a problem of the image
// or of the host file behind it.

#include <string>
#include <utility>

#include "model/failure.h"

namespace zd::fat {

struct FatError {
  int code;
  // Why, in words, when the code alone does not say it ("the image changed while the dialogue
  // waited"); carried into the Failure's detail.
  std::string detail = {};
};

[[noreturn]] inline void fail(int failureCode, std::string detail = {}) {
  throw FatError{failureCode, std::move(detail)};
}

}  // namespace zd::fat
