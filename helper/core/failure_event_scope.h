#pragma once

#include <cstddef>

namespace hoistwarden::core {

// Guards a step: reports `row` when the scope is left because an exception is propagating out of
// it, and nothing on a normal exit. `row` may be changed while the scope is open, so one scope can
// guard a sequence of steps, each with its own row.
class FailureEventScope {
 public:
  explicit FailureEventScope(std::size_t guarded_row) noexcept;
  FailureEventScope(const FailureEventScope&) = delete;
  FailureEventScope& operator=(const FailureEventScope&) = delete;
  ~FailureEventScope();

  std::size_t row;

 private:
  int exceptions_at_entry_;
};

// Guards a portable recovery: when left by an exception, reports the failure row of the phase
// reached (authority, source, storage, artifact); any other phase reports nothing.
class PortableRecoveryFailureScope {
 public:
  static constexpr int kAuthorityPhase = 0;
  static constexpr int kSourcePhase = 1;
  static constexpr int kStoragePhase = 2;
  static constexpr int kArtifactPhase = 3;

  PortableRecoveryFailureScope() noexcept;
  PortableRecoveryFailureScope(const PortableRecoveryFailureScope&) = delete;
  PortableRecoveryFailureScope& operator=(const PortableRecoveryFailureScope&) = delete;
  ~PortableRecoveryFailureScope();

  int phase = kAuthorityPhase;

 private:
  int exceptions_at_entry_;
};

}  // namespace hoistwarden::core
