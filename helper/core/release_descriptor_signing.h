#pragma once

#include <string>

#include "core/release_descriptor.h"

namespace hoistwarden {

// The signed bytes of a descriptor: the canonical text of its normalized form, rebuilt from the
// record, with the signature's value written as "". Does not fail.
std::string SerializeReleaseDescriptor(const ReleaseDescriptor& descriptor);

}  // namespace hoistwarden
