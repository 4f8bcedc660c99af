#pragma once

#include <cstdint>

namespace hoistwarden::transactions {

// The points of the directory transaction (2 to 7, 10 to 12) and of every journal write, numbered.
enum class TransactionCheckpoint : std::uint32_t {
  beforePersistPrepared = 0,
  afterPersistPrepared = 1,
  beforeStageMove = 2,
  afterStageMove = 3,
  afterStageMoveFlush = 4,
  beforeBackupMove = 5,
  afterBackupMove = 6,
  afterBackupMoveFlush = 7,
  beforePersistBackupCreated = 8,
  afterPersistBackupCreated = 9,
  beforeActivationMove = 10,
  afterActivationMove = 11,
  afterActivationMoveFlush = 12,
  beforePersistTargetActivated = 13,
  afterPersistTargetActivated = 14,
  beforePersistCompleted = 15,
  afterPersistCompleted = 16,
  // Inside every journal write, in this order.
  persistStarted = 17,
  nextCreated = 18,
  nextWritten = 19,
  nextFlushed = 20,
  nextRenamed = 21,
};

// The points of the archive restage: 0 to 2 inside its control-record write, then its own steps.
enum class RestageCheckpoint : std::uint32_t {
  controlNextCreated = 0,
  controlNextFlushed = 1,
  controlRecordPromoted = 2,
  archiveCopyCreated = 3,
  archiveChunkCopied = 4,
  archiveCopyUnnamed = 5,
  payloadRootCreated = 6,
  payloadDirectoryCreated = 7,
  payloadFileCreated = 8,
  payloadFileExtracted = 9,
  payloadExtracted = 10,
  payloadSealed = 11,
  restageReleased = 12,
};

// Numbered points of the directory transaction, its journal and the archive restage at which a test
// can stop the operation as a crash would. A test injector overrides the points it cares about and is
// installed as TestSeam<WindowsTransactionFaultInjector>; production installs none, so production
// checkpoints do nothing.
class WindowsTransactionFaultInjector {
 public:
  virtual ~WindowsTransactionFaultInjector() = default;
  virtual void checkpoint(TransactionCheckpoint) {}
  virtual void checkpoint(RestageCheckpoint) {}
};

// Runs the installed injector's checkpoint `point`, if an injector is installed.
void RunFaultCheckpoint(TransactionCheckpoint point);
void RunFaultCheckpoint(RestageCheckpoint point);

}  // namespace hoistwarden::transactions
