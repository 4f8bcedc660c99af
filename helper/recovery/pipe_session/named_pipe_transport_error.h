#pragma once

#include <string_view>

#include "core/helper_outcome_table.h"
#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of naming the caller's pipe, connecting to it and identifying the process that serves it:
// one English message of `core::named_pipe_message`.
using NamedPipeTransportError = core::MessageError<struct NamedPipeTransportErrorTag>;

}  // namespace hoistwarden::recovery
