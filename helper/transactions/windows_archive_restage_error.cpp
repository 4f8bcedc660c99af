/*
 * Throws the restage error out of line, handing the message on unchanged.
 */
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {

void RaiseRestageError(std::string_view message) {
  throw WindowsArchiveRestageError(message);
}

}  // namespace hoistwarden::transactions
