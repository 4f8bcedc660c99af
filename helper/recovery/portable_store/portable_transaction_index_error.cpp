/*
 * Builds the store's refusals: the plain form joins prefix and detail itself, the form with a code
 * leaves that to the exception type.
 */
#include "recovery/portable_store/portable_transaction_index_error.h"

#include <stdexcept>
#include <string>

namespace hoistwarden::recovery {

void ThrowPortableIndexError(std::string_view detail) {
  throw std::runtime_error(std::string(portable_index_message::kPrefix) + std::string(detail));
}

void ThrowPortableIndexError(std::string_view detail, int code) {
  throw PortableIndexSystemFailure(detail, code);
}

}  // namespace hoistwarden::recovery
