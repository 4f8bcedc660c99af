/*
 * Appends the code in decimal: message "m" with code 13 becomes "m (Win32 error 13)".
 */
#include "transactions/windows_file_transaction_error.h"

namespace hoistwarden::transactions {

void ThrowFileTransactionError(std::string_view message, int code) {
  throw WindowsFileTransactionError(std::string(message) + " (Win32 error " + std::to_string(code) + ")");
}

}  // namespace hoistwarden::transactions
