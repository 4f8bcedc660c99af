#pragma once

#include <cstdint>
#include <vector>

namespace hoistwarden::e2e {

// The events every protected install reports up to the caller's exit: the session's authorization,
// the recovery host's start (its own marks) and the helper's wait for the application.
inline const std::vector<std::uint32_t> kProtectedUntilCallerExit = {1000, 1003, 1000, 1042,
                                                                     1043, 1044, 1001, 1002};

// The marks of a portable session up to the caller's exit: the authorization's, those of the recovery
// host it starts and of the host's readiness, then the helper's wait for the application.
inline const std::vector<std::uint32_t> kPortableUntilCallerExit = {
    1000, 1003, 1024, 1028, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040,
    1042, 1043, 1044, 1045, 1000, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039,
    1040, 1042, 1043, 1044, 1045, 1042, 1043, 1044, 1046, 1001, 1002};

// The events of a committed swap after the caller's exit, through the relaunch and the host's end.
inline const std::vector<std::uint32_t> kCommittedAfterCallerExit = {1004, 1005, 1007, 1008,
                                                                     1013, 1014, 1016, 1045};

// `head` followed by `events`.
inline std::vector<std::uint32_t> FollowedBy(const std::vector<std::uint32_t>& head,
                                             const std::vector<std::uint32_t>& events) {
  std::vector<std::uint32_t> all = head;
  all.insert(all.end(), events.begin(), events.end());
  return all;
}

}  // namespace hoistwarden::e2e
