#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hoistwarden::trust {

// Whether the caller of a same-user install runs from the very directory it asks to replace, may read
// that directory and may change its parent. Access is judged over the objects' owner and mode for the
// caller's credentials, read through its pidfd while it lives.

// Access asked of a directory, with the file rights' numbers: the target must be listable (synchronize,
// read attributes, list), its parent writable (generic read and write, synchronize, delete child,
// traverse).
inline constexpr std::uint32_t kCallerTargetReadAccess = 0x100081;
inline constexpr std::uint32_t kCallerParentMutationAccess = 0xC0100060;

// 0 when the caller (a pidfd) holds every right of `desiredAccess` on the directory `path`; else the class
// of the failure: 1 the path is no plain directory or cannot be opened without following a link (6 when
// the open is refused for lack of access), 2 its
// owner and mode cannot be read, 3 the caller's credentials cannot be read, 6 a right is missing. (4 and 5,
// an impersonation or access-check call that fails, have no counterpart here.)
int CheckCallerDirectoryAccess(std::string_view path, int caller, std::uint32_t desiredAccess);

// The failure-event row of a class: 1 gives 36, 2 37, 3 38, 4 39, 6 41, any other 40.
std::size_t DirectoryAccessFailureEvent(int accessClass) noexcept;

// Checks read access on `target` and write access on its parent. With `row`, moves it to 32 when the
// caller's program does not lie directly in the target, else to 33 (with the read failure's event) or 34
// (with the write failure's event) when access is missing. Then RequireExactCallerRoot.
void VerifyExactWritableCallerRoot(std::string_view target, std::string_view callerExecutablePath, int caller,
                                   std::size_t* row = nullptr);

// "portable target is not the exact writable caller application root" unless both paths have a last
// element, the caller's program lies directly in the target (normalized) and both accesses were granted.
void RequireExactCallerRoot(std::string_view target, std::string_view callerExecutablePath, int readClass,
                            int writeClass);

}  // namespace hoistwarden::trust
