// The five runtime exports through which the application wires itself to the engine.
#include "cobject_tree.h"
#include "library_root.h"
#include "lumen_content_hash.h"
#include "lumen_wire.h"

namespace {

void shutdownCallback(void* /*unused*/) {
  lumen::root().poster().stop();
}

}  // namespace

extern "C" int32_t qxb_get_lumen_content_hash(void) {
  return lumen::kLumenContentHash;
}

// The function pointer is captured by value, and each message gets its own object tree. The tree
// is destroyed as soon as `post` returns, so the objects under its root may be used only during
// that call.
extern "C" void store_qxh_post_cobject(lumen_post_cobject_fn post) {
  lumen::root().poster().setSender([post](std::int64_t port, const lumen::Message& message) {
    lumen::CObjectTree tree(message);
    return post(port, tree.root());
  });
}

extern "C" intptr_t qxb_init_qxb_qxh_api_dl(void* api) {
  const auto* table = static_cast<const lumen_qxh_api*>(api);
  // Answers 0 only for a non-null table whose major version matches; a null table is never read
  // and gives -1.
  return table != nullptr && table->major == LUMEN_QXH_API_MAJOR ? 0 : -1;
}

extern "C" lumen_shutdown_callback qxb_create_shutdown_callback(void) {
  return &shutdownCallback;
}

extern "C" void qxb_free_wire_sync_lumen2qxh_dco(lumen_cobject* reply) {
  lumen::freeSyncReply(reply);
}
