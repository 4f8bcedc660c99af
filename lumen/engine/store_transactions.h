#pragma once

#include <functional>

namespace lumen {

// How a module makes a multi-row read-modify-write atomic over the stores it uses.
class StoreTransactions {
 public:
  virtual ~StoreTransactions() = default;

  // Runs `work` as one transaction: every store write it makes is kept or none is, and no other
  // write lands between its reads and its writes.
  virtual void atomically(const std::function<void()>& work) = 0;
};

}  // namespace lumen
