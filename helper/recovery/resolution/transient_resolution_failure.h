#pragma once

#include <cstdint>
#include <exception>

namespace hoistwarden::recovery {

// How many recovery runs of one transaction a passing failure may stop before the transaction is
// left to a person ("manualActionRequired").
inline constexpr std::int64_t kTransientFailureRunLimit = 5;

// Whether a failure inside a resolution may pass by itself, so that a later run can finish what this
// one could not: a failed system call that reports an interrupted call, a resource busy for now, a full
// disk or an I/O error, or a lock wait that timed out. Every other failure is a fault in the data
// (records, journals, bindings, identities) and stays final.
bool IsTransientResolutionFailure(const std::exception& failure) noexcept;

// Raises a kept failure again when it is transient, so that the resolution counts the run; any other
// kept failure already ended as manual action and is left so.
void RethrowTransientResolutionFailure(const std::exception_ptr& failure);

}  // namespace hoistwarden::recovery
