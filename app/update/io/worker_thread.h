#pragma once

#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <QCoroTask>

namespace glowmere::update {

// Reports on the awaiting thread that the worker's thread has ended.
class WorkerThreadEnd : public QObject {
  Q_OBJECT

 signals:
  void ended();
};

// One piece of blocking work (file copies, extraction) on a thread of its own, awaited from the UI
// thread so that the UI keeps running meanwhile. The end is posted to the awaiting thread, so an end
// that comes early is never missed. The thread is joined when this object goes: nothing of it,
// its exit included, still runs after that, so a process that ends next loses nothing to it.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> work);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  QCoro::Task<void> finished();
  // True when the work ended within `limit`, false when the limit passed first. Limits longer than a
  // timer can hold (about 24 days) are waited out in steps.
  QCoro::Task<bool> finishedWithin(std::chrono::milliseconds limit);

 private:
  WorkerThreadEnd end_;
  bool ended_ = false;
  std::thread thread_;
};

// Runs `work` on a worker thread; completes on the calling thread with its result, or rethrows the
// exception it ended with.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOnWorkerThread(Work work) {
  using Result = std::invoke_result_t<Work>;
  std::exception_ptr error;
  if constexpr (std::is_void_v<Result>) {
    WorkerThread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
    });
    co_await worker.finished();
    if (error) {
      std::rethrow_exception(error);
    }
  } else {
    std::optional<Result> result;
    WorkerThread worker([&] {
      try {
        result.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
    });
    co_await worker.finished();
    if (error) {
      std::rethrow_exception(error);
    }
    co_return std::move(*result);
  }
}

}  // namespace glowmere::update
