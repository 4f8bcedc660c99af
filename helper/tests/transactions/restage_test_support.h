#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "transactions/windows_archive_restage_error.h"
#include "transactions/windows_transaction_fault_injector.h"

namespace hoistwarden::testing {

// Stops the restage at one checkpoint, as a crash there would.
class StopAtCheckpoint final : public transactions::WindowsTransactionFaultInjector {
 public:
  explicit StopAtCheckpoint(transactions::RestageCheckpoint point) : point_(point) {}
  using transactions::WindowsTransactionFaultInjector::checkpoint;
  void checkpoint(transactions::RestageCheckpoint point) override {
    if (point == point_) {
      throw std::runtime_error("stopped at checkpoint " + std::to_string(static_cast<std::uint32_t>(point)));
    }
  }

 private:
  transactions::RestageCheckpoint point_;
};

inline const std::string kRestageTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string kRestageNonce = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline const std::string kRestagePackageId = "com.brightfold.glowmere";
inline const std::string kRestageDescriptorSha(64, 'd');
inline const std::string kRestageArtifactSha(64, 'a');

// The message of the restage error `action` raised, or "" when it returned.
inline std::string RestageFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const transactions::WindowsArchiveRestageError& error) {
    return error.what();
  }
  return "";
}

// Gives a file or directory the owner and mode of the installer-protected restage descriptor, as
// an earlier restage running as root left it.
inline void MarkProtected(const std::filesystem::path& path) {
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

}  // namespace hoistwarden::testing
