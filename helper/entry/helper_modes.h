#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::entry {

// The bodies of the helper's modes once the command line matched and its elevation and argument checks
// passed. Each returns the exit code of a body that ran to its end and lets every failure propagate:
// RunHelperCommandLine turns one into exit code 5.

// "--register-endpoint": loads the protected policy for registration and registers its endpoint.
int RunRegisterEndpointMode();
// "--validate-endpoint": loads the protected policy for registration and lets it go.
int RunValidateEndpointMode();

// "--recover-current <txid>": the SYSTEM recovery host of a protected transaction.
int RunProtectedRecoveryMode(const std::string& transactionId);
// "--portable-recover-current <txid>": the per-user recovery host; event 1025 when it fails.
int RunPortableRecoveryMode(const std::string& transactionId);

// "--pipe <pipe> --nonce <nonce>": the protected install session (258 when the pipe never came), for
// releases of `installPlatform`.
int RunProtectedPipeMode(std::string_view pipe, const std::string& nonce, std::string_view installPlatform);
// "--portable-pipe <pipe> --nonce <nonce>": the same-user install session (258 when the pipe never
// came); a failure reports the event of the phase it reached.
int RunPortablePipeMode(std::string_view pipe, const std::string& nonce);

// The exit code of a recovery result code: the protected host counts "manualActionRequired" as done,
// the portable host asks to be run again.
int ProtectedRecoveryExitCode(std::string_view resultCode);
int PortableRecoveryExitCode(std::string_view resultCode);

}  // namespace hoistwarden::entry
