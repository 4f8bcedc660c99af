/*
 * Forwards a unit of work to the transaction call of a borrowed Store, which must outlive this
 * object.
 */
#pragma once

#include "engine/store_transactions.h"
#include "store/store.h"

namespace lumen {

// Transactions of the engine's database.
class SqlStoreTransactions : public StoreTransactions {
 public:
  explicit SqlStoreTransactions(Store& store) : store_(store) {}

  void atomically(const std::function<void()>& work) override { store_.transaction(work); }

 private:
  Store& store_;
};

}  // namespace lumen
