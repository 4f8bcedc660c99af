#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "bridge/bridge_errors.h"
#include "bridge/export_slot.h"
#include "bridge/external_library.h"
#include "lumen_wire.h"

namespace glowmere::engine {

// The five runtime exports of the engine library, each looked up by name at its first use and
// typed by lumen_exports.def. A missing one fails with an ArgumentError: the lookup failure, a
// hint that the library may not have been loaded correctly, and the library's debug text.
class RuntimeBinding {
 public:
  explicit RuntimeBinding(ExternalLibrary library)
      : library_(std::make_shared<const ExternalLibrary>(std::move(library))) {}
  RuntimeBinding(const RuntimeBinding&) = delete;
  RuntimeBinding& operator=(const RuntimeBinding&) = delete;

  std::int32_t getContentHash() { return call(qxb_get_lumen_content_hash_); }
  void storePostCObject(lumen_post_cobject_fn post) { call(store_qxh_post_cobject_, post); }
  std::intptr_t initApiDl(void* apiTable) { return call(qxb_init_qxb_qxh_api_dl_, apiTable); }
  lumen_shutdown_callback createShutdownCallback() { return call(qxb_create_shutdown_callback_); }
  void freeSyncReply(lumen_cobject* reply) { call(qxb_free_wire_sync_lumen2qxh_dco_, reply); }

 private:
  // Looks the export up, failing as described above, then calls it.
  template <typename Signature, typename... Arguments>
  typename ExportSlot<Signature>::Return call(ExportSlot<Signature>& slot, Arguments&&... arguments) {
    try {
      slot.resolve();
    } catch (const LibraryError& failure) {
      throwMissingExport(failure);
    }
    return slot(std::forward<Arguments>(arguments)...);
  }

  [[noreturn]] void throwMissingExport(const LibraryError& failure) const;

  // Declared before the slots, which point into it.
  std::shared_ptr<const ExternalLibrary> library_;

#define LUMEN_RUNTIME_EXPORT(symbol, result, parameters) \
  ExportSlot<result parameters> symbol##_{library_.get(), #symbol};
#define LUMEN_WIRE_EXPORT(member, result, parameters)
#define LUMEN_TEST_EXPORT LUMEN_WIRE_EXPORT
#include "lumen_exports.def"
#undef LUMEN_RUNTIME_EXPORT
#undef LUMEN_WIRE_EXPORT
#undef LUMEN_TEST_EXPORT
};

}  // namespace glowmere::engine
