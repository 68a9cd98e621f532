/*
 * Keeps one plan for the whole process and installs it as the file hook, whose before() answers 0
 * to let an operation go ahead or an errno to fail it. Planning a fault, planning an action and
 * plain counting all go through start and differ only in the values they pass.
 */
#include "testsupport/host_fault_plan.h"

#include <utility>

namespace zd::host::testing {
namespace {

class FaultPlan final : public FileHook {
 public:
  long failAt = 0;
  int error = 0;
  std::optional<Operation> kind;
  bool persistent = false;
  std::function<void()> action;
  long counted = 0;
  std::optional<Operation> happened;

  // With failAt 3 the first two operations pass and the third fails; the fourth passes again
  // unless persistent is set. Counting goes on after the fault.
  int before(Operation operation) override {
    if (kind && *kind != operation) return 0;
    ++counted;
    if (failAt <= 0) return 0;
    // The count has already moved on, so file operations inside the action cannot set it off
    // again.
    if (counted == failAt && action) {
      happened = operation;
      action();
      return 0;
    }
    if (counted == failAt || (persistent && counted > failAt)) {
      happened = operation;
      return error;
    }
    return 0;
  }
};

FaultPlan plan;

void start(long at, int error, std::optional<Operation> kind, bool persistent,
           std::function<void()> action) {
  // The hook is off while the fields change, so no operation meets a half-set plan.
  useFileHook(nullptr);
  plan.failAt = at;
  plan.error = error;
  plan.kind = kind;
  plan.persistent = persistent;
  plan.action = std::move(action);
  plan.counted = 0;
  plan.happened.reset();
  useFileHook(&plan);
}

}  // namespace

void planFault(long failAt, int error, std::optional<Operation> kind, bool persistent) {
  start(failAt, error, kind, persistent, {});
}

void planAction(long at, std::function<void()> action, std::optional<Operation> kind) {
  start(at, 0, kind, false, std::move(action));
}

void countOperations(std::optional<Operation> kind) {
  start(0, 0, kind, false, {});
}

void clearFault() {
  useFileHook(nullptr);
  plan.failAt = 0;
  plan.error = 0;
  plan.kind.reset();
  plan.persistent = false;
  plan.action = {};
  plan.counted = 0;
  plan.happened.reset();
}

long operationsCounted() {
  return plan.counted;
}

std::optional<Operation> failedOperation() {
  return plan.happened;
}

void resolveWithoutKernel(bool own) {
  resolveByOwnWalk(own);
}

}  // namespace zd::host::testing
