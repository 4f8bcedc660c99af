#pragma once

#include <string_view>

#include "platform/file_handle.h"
#include "platform/file_system_calls.h"
#include "platform/sid.h"
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"

namespace hoistwarden::recovery {

// Opening and creating the endpoint's folders and files below the user's local application-data
// folder. Folders are 0700 and files 0600 of the user (exact-user security, audited on every open and
// after every creation), except the helper copy, which is 0700 so that it can run. Every creation falls
// back to opening what another process of the user created at the same moment. Refusals raise
// WindowsPortableRecoveryHostError; the file primitives' and exact-user storage errors pass through.

struct EndpointDirectories {
  platform::FileHandle root;     // verna_lift_portable_recovery_host_v1
  platform::FileHandle binding;  // <endpointSha256>
  platform::FileHandle host;     // <helperSha256>
};

struct EndpointFileResult {
  platform::FileHandle handle;
  bool created = false;
};

// The three levels of `endpoint`'s host directory. Open-only (`create` false) leaves a missing level
// and every level below it empty, and marks its progress with events 1037 to 1042. `leafExisted`
// tells whether the host directory existed before the call.
EndpointDirectories OpenPortableEndpointDirectories(const platform::FileHandle& localAppData,
                                                    const PortableRecoveryEndpoint& endpoint,
                                                    const platform::Sid& userSid,
                                                    std::string_view userSidText, bool create,
                                                    bool& leafExisted);

// One level: a name that is empty, "." or "..", or holds a separator is "portable recovery directory
// leaf is invalid"; a missing name without `create` gives an empty handle.
platform::FileHandle OpenOrCreateEndpointDirectory(const platform::FileHandle& parent, std::string_view name,
                                                   const platform::Sid& userSid, std::string_view userSidText,
                                                   bool create);
// A directory ("portable recovery component is not a plain directory") with exact-user security.
void RequirePlainEndpointDirectory(const platform::FileHandle& directory, const platform::Sid& userSid);

EndpointFileResult OpenOrCreateEndpointFile(const platform::FileHandle& directory, std::string_view name,
                                            platform::OpenAccess access, const platform::Sid& userSid,
                                            std::string_view userSidText);
// Opens an existing regular file; names follow the folder rule ("portable recovery file leaf is invalid").
platform::FileHandle OpenEndpointFile(const platform::FileHandle& directory, std::string_view name,
                                      platform::OpenAccess access);

}  // namespace hoistwarden::recovery
