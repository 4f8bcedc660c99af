#pragma once

#include <string_view>

#include "platform/file_handle.h"
#include "transactions/payload_identity.h"

namespace hoistwarden::transactions {

// Computes the identity of an install payload; supplied by the install strategies.
class WindowsInstallPayloadVerifier {
 public:
  virtual ~WindowsInstallPayloadVerifier() = default;
  // The identity of the payload directory `name` below `directory`. May keep handles open on what it
  // checked; throws a standard exception when it cannot verify.
  virtual PayloadIdentity verify(const platform::FileHandle& directory, std::string_view name) = 0;
  // Closes every handle that verify kept.
  virtual void releaseRetainedHandles() = 0;
};

}  // namespace hoistwarden::transactions
