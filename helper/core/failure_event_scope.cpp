#include "core/failure_event_scope.h"

#include <exception>

#include "core/helper_event.h"

namespace hoistwarden::core {
namespace {

// Counting, rather than asking whether any exception is in flight, keeps a scope that was opened
// while an earlier exception unwound (and was handled inside) from reporting that exception.
bool LeftByNewException(int exceptions_at_entry) noexcept {
  return std::uncaught_exceptions() > exceptions_at_entry;
}

}  // namespace

FailureEventScope::FailureEventScope(std::size_t guarded_row) noexcept
    : row(guarded_row), exceptions_at_entry_(std::uncaught_exceptions()) {}

FailureEventScope::~FailureEventScope() {
  if (LeftByNewException(exceptions_at_entry_)) {
    ReportHelperEvent(row);
  }
}

PortableRecoveryFailureScope::PortableRecoveryFailureScope() noexcept
    : exceptions_at_entry_(std::uncaught_exceptions()) {}

PortableRecoveryFailureScope::~PortableRecoveryFailureScope() {
  if (phase >= kAuthorityPhase && phase <= kArtifactPhase && LeftByNewException(exceptions_at_entry_)) {
    // The rows of the next three phases follow the authority row.
    ReportHelperEvent(helper_event_row::kPortableRecoveryAuthorityFailure + static_cast<std::size_t>(phase));
  }
}

}  // namespace hoistwarden::core
