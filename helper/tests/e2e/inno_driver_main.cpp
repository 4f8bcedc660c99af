// verna-lift-inno-driver (test builds only): the helper, every mode of it, with its protected install
// session authorizing releases for "windows", the one platform whose route runs a signed vendor
// installer. The end-to-end scenarios sign it and install it as the helper, so an installer install goes
// through the real pipe session, authorizer, prepared transaction, recovery host and tasks, with
// verna-lift-test-installer as the vendor installer.
#include "entry/helper_command_line.h"
#include "platform/descriptor_limit.h"

int main(int argc, char** argv) {
  [[maybe_unused]] const int raised = hoistwarden::platform::RaiseDescriptorLimitToHard();
  return hoistwarden::entry::RunHelperCommandLine(argc, argv, "windows");
}
