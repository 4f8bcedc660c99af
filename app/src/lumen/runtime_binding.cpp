/*
 * Every wrapper hands its own slot and symbol name to one shared resolve step, then calls the
 * returned pointer with its arguments.
 */
#include "src/lumen/runtime_binding.h"

#include <cstring>

#include "src/lumen/bridge_errors.h"

namespace glowmere::engine {

template <typename Function>
Function* RuntimeBinding::resolve(Function*& slot, const char* symbol) {
  // The slot is written only after a successful lookup, so a failure leaves it null and the next
  // call tries again.
  if (slot == nullptr) {
    void* address = nullptr;
    try {
      address = library_.lookup(symbol);
    } catch (const LibraryError& failure) {
      throw ArgumentError(messages::missingRuntimeExport(failure.message(), library_.debugText()));
    }
    // Copies the pointer's bytes because standard C++ does not guarantee a cast from void* to a
    // function pointer.
    std::memcpy(&slot, &address, sizeof(slot));
  }
  return slot;
}

std::int32_t RuntimeBinding::getContentHash() {
  return resolve(get_content_hash_, "qxb_get_lumen_content_hash")();
}

void RuntimeBinding::storePostCObject(lumen_post_cobject_fn post) {
  resolve(store_post_cobject_, "store_qxh_post_cobject")(post);
}

std::intptr_t RuntimeBinding::initApiDl(void* api_table) {
  return resolve(init_api_dl_, "qxb_init_qxb_qxh_api_dl")(api_table);
}

lumen_shutdown_callback RuntimeBinding::createShutdownCallback() {
  return resolve(create_shutdown_callback_, "qxb_create_shutdown_callback")();
}

void RuntimeBinding::freeSyncReply(lumen_cobject* reply) {
  resolve(free_sync_reply_, "qxb_free_wire_sync_lumen2qxh_dco")(reply);
}

}  // namespace glowmere::engine
