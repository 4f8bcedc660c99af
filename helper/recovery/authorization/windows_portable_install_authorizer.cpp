/*
 * Authorizes a portable install by passing the held policy, endpoint and caller to a shared
 * routine, whose callback builds the prepared transaction from the authorization it is given. The
 * constructor checks its inputs first, so authorize works only with members that passed.
 */
#include "recovery/authorization/windows_portable_install_authorizer.h"

#include <utility>

#include "recovery/authorization/portable_install_authorization.h"
#include "recovery/prepared_transactions/windows_portable_directory_prepared_transaction.h"

namespace hoistwarden::recovery {

WindowsPortableInstallAuthorizer::WindowsPortableInstallAuthorizer(
    trust::WindowsHelperPolicy policy, PortableRecoveryEndpoint endpoint, int caller,
    trust::CallerProgramMeasurement& callerProgram)
    : policy_(std::move(policy)),
      endpoint_(std::move(endpoint)),
      caller_(caller),
      callerProgram_(callerProgram) {
  // The check reads the members because the policy and endpoint parameters have been moved from by
  // now. If it throws, no authorizer comes into being.
  RequirePortableAuthorizerInputs(policy_, endpoint_, caller_);
}

std::unique_ptr<core::NativeInstallPreparedTransactionV1> WindowsPortableInstallAuthorizer::authorize(
    const core::NativeInstallRequestV1& request) {
  return AuthorizePortableDirectoryReplacement(policy_, endpoint_, caller_, callerProgram_, request,
                                               [this, &request](PortableDirectoryAuthorization&& authorized) {
                                                 // The restage and the expected payload are moved out
                                                 // of the authorization, so the callback can use it
                                                 // only once. The request is held by reference and
                                                 // must still be alive when the callback runs.
                                                 return CreatePortableDirectoryPreparedTransaction(
                                                     {.target = authorized.target,
                                                      .restage = std::move(authorized.restage),
                                                      .transactionId = request.transactionId,
                                                      .expected = std::move(authorized.expectedPayload),
                                                      .policy = policy_,
                                                      .caller = caller_},
                                                     endpoint_);
                                               });
}

}  // namespace hoistwarden::recovery
