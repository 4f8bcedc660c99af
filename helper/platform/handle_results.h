#pragma once

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// Results that carry open handles; each releases its handles when it goes.

// The three directories of a retained chain (root, middle, leaf), each possibly empty. Members are
// destroyed in reverse order of declaration, so the leaf is closed first, then the middle, then the
// root: a directory is never released while one below it is still held.
struct HandleTriple {
  OwnedHandle root;
  OwnedHandle middle;
  OwnedHandle leaf;
};

// An object opened, or made when it did not exist; `created` tells which.
struct OpenOrCreateResult {
  OwnedHandle handle;
  bool created = false;
};

// An open that may fail: `status` is 0 or its errno; `flag` is what the call reports beside the handle.
struct HandleResult {
  int status = 0;
  OwnedHandle handle;
  bool flag = false;
};

}  // namespace hoistwarden::platform
