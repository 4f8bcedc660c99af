#pragma once

#include <signal.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "transactions/windows_transaction_fault_injector.h"

namespace hoistwarden::testing {

// Thrown by a crashing injector. Not a standard exception, so no handler of the code under test
// converts it: the operation stops where it is, as in a crash.
struct InjectedCrash {};

// Stops the operation at the `occurrence`-th pass (counted from 1) of `checkpoint`: by throwing
// InjectedCrash, or by killing the whole process with SIGKILL.
class CrashingInjector final : public transactions::WindowsTransactionFaultInjector {
 public:
  enum class Mode { throwCrash, killProcess };

  CrashingInjector(transactions::TransactionCheckpoint checkpoint, int occurrence,
                   Mode mode = Mode::throwCrash)
      : checkpoint_(checkpoint), occurrence_(occurrence), mode_(mode) {}

  using transactions::WindowsTransactionFaultInjector::checkpoint;
  void checkpoint(transactions::TransactionCheckpoint point) override {
    if (point != checkpoint_ || ++seen_ != occurrence_) {
      return;
    }
    if (mode_ == Mode::killProcess) {
      ::raise(SIGKILL);
    }
    throw InjectedCrash{};
  }

 private:
  transactions::TransactionCheckpoint checkpoint_;
  int occurrence_;
  Mode mode_;
  int seen_ = 0;
};

// Records every checkpoint passed, in order.
class RecordingInjector final : public transactions::WindowsTransactionFaultInjector {
 public:
  using transactions::WindowsTransactionFaultInjector::checkpoint;
  void checkpoint(transactions::TransactionCheckpoint point) override { passed.push_back(point); }
  std::vector<transactions::TransactionCheckpoint> passed;
};

}  // namespace hoistwarden::testing
