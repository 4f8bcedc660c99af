#include "platform/system_error_kind.h"

#include <cerrno>

namespace hoistwarden::platform {

SystemErrorKind SystemErrorKindFromErrno(int error) noexcept {
  switch (error) {
    // flock(LOCK_NB) on a held lock, a mount point or an executable being written.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return SystemErrorKind::busy;
    // O_NOFOLLOW, RESOLVE_NO_SYMLINKS and RESOLVE_NO_MAGICLINKS refuse a link with ELOOP. EXDEV is
    // left an I/O failure: a cross-device rename reports it, and a validated single name cannot
    // make RESOLVE_BENEATH refuse an escape.
    case ELOOP:
      return SystemErrorKind::unsafeObject;
    default:
      return SystemErrorKind::ioFailure;
  }
}

}  // namespace hoistwarden::platform
