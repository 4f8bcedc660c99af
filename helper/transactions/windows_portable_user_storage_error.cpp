/*
 * Composes the storage error's text by putting the shared prefix in front of the detail it
 * receives.
 */
#include "transactions/windows_portable_user_storage_error.h"

#include <string>

namespace hoistwarden::transactions {

WindowsPortableUserStorageError::WindowsPortableUserStorageError(std::string_view detail)
    : std::runtime_error(std::string(portable_storage_message::kPrefix) + std::string(detail)) {}

}  // namespace hoistwarden::transactions
