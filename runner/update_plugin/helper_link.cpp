#include "update_plugin/helper_link.h"

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "system/pipe_nonce.h"
#include "update_plugin/helper_command_line.h"

namespace glowmere::runner {

HelperLink::HelperLink(InstallMode mode, std::string helperPath, std::string nonce, uid_t effectiveUid)
    : mode_(mode),
      helperPath_(std::move(helperPath)),
      nonce_(std::move(nonce)),
      effectiveUid_(effectiveUid),
      server_(PipeNameForNonce(nonce_)) {}

void HelperLink::connect() {
  process_.emplace(StartedProcess::Start(BuildHelperCommandLine(mode_, helperPath_, nonce_, effectiveUid_)));
  const auto timeout = mode_ == InstallMode::kProtected ? kProtectedConnectTimeout : kSameUserConnectTimeout;
  // Only the started helper may speak on the pipe: a protected one runs as root, a same-user one as us.
  const uid_t helperUid = mode_ == InstallMode::kProtected ? 0 : effectiveUid_;
  auto connection = server_.acceptHelper(*process_, helperUid, std::chrono::steady_clock::now() + timeout);
  if (!connection) raiseEnded();
  connection_.emplace(std::move(*connection), process_->pidfd());
}

void HelperLink::send(std::string_view payload) {
  if (!trySend(payload)) raiseEnded();
}

bool HelperLink::trySend(std::string_view payload) {
  return connection_->writeFrame(payload);
}

std::string HelperLink::receive() {
  std::optional<std::string> frame = connection_->readFrame();
  if (!frame) raiseEnded();
  return std::move(*frame);
}

void HelperLink::raiseEnded() {
  // Closed first, so a helper still writing to us is not held up by a pipe nobody reads.
  connection_.reset();
  const ProcessEnd end = process_->waitForEnd();
  reaped_ = true;
  throw PlatformFailure(verna_lift_error_code::kHelperExited,
                        "The install helper " + end.describe() + " before it answered.", end.details());
}

void HelperLink::settle() noexcept {
  if (!process_ || leftRunning_ || reaped_) return;
  const bool connected = connection_.has_value();
  connection_.reset();
  if (!connected) process_->kill();
  // A helper whose end cannot be observed stays unreaped until this process exits; nothing depends on
  // it any more.
  reaped_ = process_->awaitEnd().has_value();
}

}  // namespace glowmere::runner
