#pragma once

#include <cstdint>

namespace hoistwarden::transactions {

// Numbered points of the directory transaction and its journal at which a test can stop the
// operation as a crash would. The production injector does nothing.
class WindowsTransactionFaultInjector {
 public:
  virtual ~WindowsTransactionFaultInjector() = default;
  virtual void checkpoint(std::uint32_t number) = 0;
};

class NoWindowsTransactionFaultInjector final : public WindowsTransactionFaultInjector {
 public:
  void checkpoint(std::uint32_t) override {}
};

// The checkpoints of the directory transaction (2 to 7, 10 to 12) and of every journal write.
namespace transaction_checkpoint {
inline constexpr std::uint32_t kBeforePersistPrepared = 0;
inline constexpr std::uint32_t kAfterPersistPrepared = 1;
inline constexpr std::uint32_t kBeforeStageMove = 2;
inline constexpr std::uint32_t kAfterStageMove = 3;
inline constexpr std::uint32_t kAfterStageMoveFlush = 4;
inline constexpr std::uint32_t kBeforeBackupMove = 5;
inline constexpr std::uint32_t kAfterBackupMove = 6;
inline constexpr std::uint32_t kAfterBackupMoveFlush = 7;
inline constexpr std::uint32_t kBeforePersistBackupCreated = 8;
inline constexpr std::uint32_t kAfterPersistBackupCreated = 9;
inline constexpr std::uint32_t kBeforeActivationMove = 10;
inline constexpr std::uint32_t kAfterActivationMove = 11;
inline constexpr std::uint32_t kAfterActivationMoveFlush = 12;
inline constexpr std::uint32_t kBeforePersistTargetActivated = 13;
inline constexpr std::uint32_t kAfterPersistTargetActivated = 14;
inline constexpr std::uint32_t kBeforePersistCompleted = 15;
inline constexpr std::uint32_t kAfterPersistCompleted = 16;
// Inside every journal write, in this order.
inline constexpr std::uint32_t kPersistStarted = 17;
inline constexpr std::uint32_t kNextCreated = 18;
inline constexpr std::uint32_t kNextWritten = 19;
inline constexpr std::uint32_t kNextFlushed = 20;
inline constexpr std::uint32_t kNextRenamed = 21;
}  // namespace transaction_checkpoint

}  // namespace hoistwarden::transactions
