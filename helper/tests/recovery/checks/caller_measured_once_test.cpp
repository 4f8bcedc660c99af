/*
 * Shows that the content of a caller's program is hashed once, and that later steps reuse that
 * measurement only while the file is still the measured one. The first test drives
 * CallerProgramMeasurement directly through several kinds of change. The fixture tests then run
 * two real steps of an install session and of a recovery session on one shared measurement, with
 * and without a change in between. All of it is built only with HOISTWARDEN_TEST_ROOTS set and
 * skips without root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/native_install_authorization_error.h"
#include "error_message.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/checks/recovery_caller_identity.h"
#include "recovery/persistent_records/persistent_index_fixture.h"
#include "recovery/pipe_session/windows_caller_exit_monitor.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"
#include "transactions/transaction_journal_record.h"
#include "trust/caller_program_measurement.h"
#include "trust/content_hash_count.h"
#include "trust/install_request_checks.h"
#include "trust/install_request_world.h"

#if HOISTWARDEN_TEST_ROOTS

namespace hoistwarden::recovery {
namespace {

using testing::ContentHashCount;
using testing::ErrorMessage;
using testing::kNoError;

TEST(CallerProgramMeasurementTest, LaterStepsTakeTheMeasurementOnlyForTheMeasuredFile) {
  const testing::SigningWorld world;
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  ASSERT_TRUE(world.ready());
  const std::filesystem::path folder = world.systemRoot() / "programs";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "caller";
  struct Row {
    const char* name;
    std::function<void()> change;
    bool sameMeasurement;
  };
  // Copying the program and setting its mode again both leave the bytes alone, as the copy is
  // identical and 0755 is the mode it already has. Only the file's metadata can give these changes
  // away.
  const std::vector<Row> rows = {
      {"unchanged", [] {}, true},
      {"another file at its path (file id)",
       [&] {
         // The copy is made under another name and renamed over the program, because writing into
         // the program itself would keep its file id.
         std::filesystem::copy_file(program, folder / "copy");
         std::filesystem::rename(folder / "copy", program);
       },
       false},
      {"a byte appended (size)", [&] { std::ofstream(program, std::ios::app) << '\n'; }, false},
      {"its mode set again (status change time)", [&] { ::chmod(program.c_str(), 0755); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row signs a fresh program, since the row before may have replaced or extended it.
    std::filesystem::remove(program);
    std::filesystem::copy_file("/bin/true", folder / "plain",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(world.sign((folder / "plain").string(), program.string()));
    ::chmod(program.c_str(), 0755);
    // Counting starts after signing, so that the expected count of one concerns the measurement
    // alone.
    const ContentHashCount hashes(program.string());
    trust::CallerProgramMeasurement measurement;
    // The first call does the hashing. The later call must answer from what this one kept.
    const std::optional<trust::RetainedExecutableIdentity> first = measurement.identityAt(program.string());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->authenticodeTrusted);
    row.change();
    const std::optional<trust::RetainedExecutableIdentity> later = measurement.identityAt(program.string());
    // A changed file gives an empty result rather than a new measurement, so a step that finds
    // none has to refuse the caller.
    EXPECT_EQ(later.has_value(), row.sameMeasurement);
    if (later) {
      EXPECT_EQ(*later, *first);
    }
    EXPECT_EQ(hashes.count(), 1) << "a later step reads no byte of the program";
  }
}

// The steps of one session that check the caller's program, fed by one measurement as the helper's
// entry feeds them.
class CallerMeasuredOnceTest : public ::testing::Test {
 protected:
  // A skip or fatal assertion inside SetUp keeps the test body from running, which a check in the
  // constructor would not do.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
  }

  std::string program() const { return (world_.target() / testing::kInstallExecutable).string(); }

  // A record of a directory transaction of the world's target whose payload runs the caller's program.
  PersistentTransactionRecord TargetRecord() const {
    PersistentTransactionRecord record = testing::SampleTransactionRecord();
    transactions::WindowsTransactionJournalRecord journal =
        transactions::ParseJournalRecord(record.journalCanonical);
    // The sample journal is pointed at the program the caller really runs, so that the unchanged
    // round can pass the generation check.
    journal.expectedPayloadIdentity.executableRelativePath = testing::kInstallExecutable;
    record.targetPathHint = world_.target().string();
    record.journalCanonical = transactions::SerializeJournalRecord(journal);
    // The digest must follow the last edit of the canonical text, or the record would no longer
    // agree with itself.
    record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
    return record;
  }

  testing::InstallRequestWorld world_;
};

TEST_F(CallerMeasuredOnceTest, AnInstallSessionHashesTheCallerOnceAndRefusesItChangedInBetween) {
  const trust::WindowsHelperPolicy policy = world_.policy();
  const core::NativeInstallRequestV1 request = world_.request();
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed between the steps" : "unchanged");
    // The counter and the measurement are new in each round, so the second round cannot profit
    // from the hash of the first.
    const ContentHashCount hashes(program());
    trust::CallerProgramMeasurement callerProgram;
    WindowsCallerExitMonitorFactory monitors(request.caller.processId, world_.caller(), policy, callerProgram,
                                             platform::SystemClock());
    // Creating the monitor is the first step to need the caller's program and leaves its
    // measurement in callerProgram.
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { monitors.create(request.caller); }), kNoError);
    if (changed) {
      // Setting the mode moves the status change time without touching a byte, which is enough to
      // make the measurement unusable.
      ASSERT_EQ(::chmod(program().c_str(), 0755), 0);
    }
    EXPECT_EQ(ErrorMessage<core::NativeInstallAuthorizationError>([&] {
                trust::VerifyCallerBinding(world_.caller(), callerProgram, world_.target().string(), request,
                                           policy);
              }),
              changed ? std::string(trust::install_request_message::kCallerExecutableRejected) : kNoError);
    // One hash in the changed round too: the refusal comes from the metadata and not from reading
    // the file again.
    EXPECT_EQ(hashes.count(), 1);
  }
}

TEST_F(CallerMeasuredOnceTest, ARecoverySessionHashesTheCallerOnceAndRefusesItChangedInBetween) {
  const trust::WindowsHelperPolicy policy = world_.policy();
  const PersistentTransactionRecord record = TargetRecord();
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed between the steps" : "unchanged");
    const ContentHashCount hashes(program());
    // Both recovery steps receive nothing but this context in common, so it is what carries the
    // measurement from the first to the second.
    const PersistentRecoveryContext context(policy, world_.caller(), platform::CurrentSystemRoots());
    EXPECT_EQ(ErrorMessage<WindowsPersistentRecoveryError>([&] { VerifyRecoveryCallerIdentity(context); }),
              kNoError);
    if (changed) {
      ASSERT_EQ(::chmod(program().c_str(), 0755), 0);
    }
    // A caller whose file changed is reported as not being the transaction's application, the same
    // refusal whether or not its bytes differ.
    EXPECT_EQ(ErrorMessage<WindowsPersistentRecoveryError>(
                  [&] { VerifyRecoveryCallerGeneration(context, record); }),
              changed ? std::string(recovery_check_message::kCallerNotTransactionApplication) : kNoError);
    EXPECT_EQ(hashes.count(), 1);
  }
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
