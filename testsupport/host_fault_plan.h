#pragma once
// A fault plan for the host file operations (host/files.h), set as the process's file hook: the
// n-th operation after planFault, counting from 1 and optionally only operations of one kind,
// fails with a chosen errno, or an action of the test runs just before it (to deliver a signal
// at that very point).

#include <functional>
#include <optional>

#include "host/files.h"

namespace zd::host::testing {

// From now on the n-th counted operation (from 1) fails with the errno given, or with
// persistent every counted one from the n-th on. With a kind only operations of that kind count.
void planFault(long failAt, int error, std::optional<Operation> kind = std::nullopt,
               bool persistent = false);
// Runs action just before the n-th counted operation, which then goes ahead as usual.
void planAction(long at, std::function<void()> action,
                std::optional<Operation> kind = std::nullopt);
// Counts operations without failing any.
void countOperations(std::optional<Operation> kind = std::nullopt);
// Takes the plan away: the host's operations go ahead unasked again.
void clearFault();
// Operations counted under the current plan so far.
long operationsCounted();
// The kind of the operation that was made to fail (or that the action ran before), nullopt
// while none has.
std::optional<Operation> failedOperation();
// Resolves names beneath a directory by the program's own walk instead of the kernel's, as on
// a kernel without one.
void resolveWithoutKernel(bool own);

}  // namespace zd::host::testing
