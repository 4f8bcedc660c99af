#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/serial_queue.h"
#include "engine/worker_pool.h"

namespace lumen {

// One serial queue per engine module over one pool of threads: the calls of a module are applied
// in the order they were made, while the modules run side by side.
class ModuleQueues {
 public:
  explicit ModuleQueues(unsigned threadCount) : pool_(threadCount) {}

  // The queue of the named module, made at its first use.
  SerialQueue& of(std::string_view module);
  // For work that belongs to no module and needs no order.
  WorkerPool& pool() { return pool_; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<SerialQueue>, std::less<>> queues_;
  // Declared last, so it is joined, with the jobs still queued run, before the queues go away.
  WorkerPool pool_;
};

}  // namespace lumen
