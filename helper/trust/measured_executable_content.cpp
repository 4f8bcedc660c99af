/*
 * Ties a program's digest to the file status it was taken under. Measuring reads the volume and
 * status through the open descriptor, obtains the digest, then reads the status again and
 * compares, so the digest counts only if nothing moved in between. Later checks repeat just the
 * comparison, which needs no second hashing of the file.
 */
#include "trust/measured_executable_content.h"

#include <sys/stat.h>

#include "core/sha256_hasher.h"
#include "platform/file_system_calls.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {
namespace {

struct ExecutableStatusReading {
  std::uint64_t volume = 0;
  platform::FileStatus status;
};

// On false the reading may be half filled: the status can be set while the volume is still 0, so
// it must not be used.
bool ReadExecutableStatus(int descriptor, ExecutableStatusReading& reading) noexcept {
  platform::FileSystemInfo fileSystem;
  if (platform::StatDescriptor(descriptor, reading.status) != 0 ||
      platform::QueryFileSystem(descriptor, fileSystem) != 0) {
    return false;
  }
  reading.volume = fileSystem.id;
  return true;
}

bool ReadingMatchesMeasurement(const ExecutableStatusReading& reading,
                               const MeasuredExecutableContent& measured) {
  return reading.volume == measured.volume &&
         transactions::FileIdentityFromStatus(reading.status, reading.volume).fileId == measured.fileId &&
         reading.status.size == measured.size &&
         reading.status.changeNanoseconds == measured.changeNanoseconds;
}

}  // namespace

MeasuredExecutableContent MeasureExecutableContent(int descriptor,
                                                   const std::function<std::string()>& digest) {
  ExecutableStatusReading before;
  if (!ReadExecutableStatus(descriptor, before)) {
    throw WindowsHelperTrustError(helper_trust_message::kFileIdQueryFailed);
  }
  // Runs before digest() so that no oversized file is hashed. The limit is inclusive: 1073741824
  // bytes pass, 1073741825 are refused.
  if (!S_ISREG(before.status.mode) || before.status.size > kMaxExecutableBytes) {
    throw WindowsHelperTrustError(helper_trust_message::kSha256Failed);
  }
  MeasuredExecutableContent measured;
  measured.volume = before.volume;
  measured.fileId = transactions::FileIdentityFromStatus(before.status, before.volume).fileId;
  measured.size = before.status.size;
  measured.changeNanoseconds = before.status.changeNanoseconds;
  // Must come after the first status reading, or a write during hashing would go unnoticed. A
  // digest the callback supplies is stored as given.
  measured.sha256 = digest();
  if (measured.sha256.empty()) {
    // A duplicate shares the file offset that hashing moves; the caller keeps its descriptor.
    platform::OwnedHandle duplicate;
    if (platform::DuplicateDescriptor(descriptor, duplicate) != 0) {
      throw WindowsHelperTrustError(helper_trust_message::kSha256Failed);
    }
    measured.sha256 = core::Sha256FileHex<WindowsHelperTrustError>(
        duplicate, core::Sha256FailureMessages::Uniform(helper_trust_message::kSha256Failed));
  }
  // A failed second status read also ends here as kReplaced, because the check answers false for
  // it.
  if (!StillMeasuredContent(descriptor, measured)) {
    throw WindowsHelperTrustError(helper_trust_message::kReplaced);
  }
  return measured;
}

bool StillMeasuredContent(int descriptor, const MeasuredExecutableContent& measured) noexcept {
  ExecutableStatusReading reading;
  return descriptor >= 0 && ReadExecutableStatus(descriptor, reading) &&
         ReadingMatchesMeasurement(reading, measured);
}

}  // namespace hoistwarden::trust
