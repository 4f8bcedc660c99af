#pragma once

#include <cstdint>

#include "lumen_wire.h"
#include "src/lumen/external_library.h"

namespace glowmere::engine {

// The five runtime exports of the engine library, each looked up by name at its first use. A
// missing one fails with an ArgumentError: the lookup failure, a hint that the library may not
// have been loaded correctly, and the library's debug text.
class RuntimeBinding {
 public:
  explicit RuntimeBinding(ExternalLibrary library) : library_(std::move(library)) {}

  std::int32_t getContentHash();
  void storePostCObject(lumen_post_cobject_fn post);
  std::intptr_t initApiDl(void* api_table);
  lumen_shutdown_callback createShutdownCallback();
  void freeSyncReply(lumen_cobject* reply);

 private:
  template <typename Function>
  Function* resolve(Function*& slot, const char* symbol);

  ExternalLibrary library_;
  std::int32_t (*get_content_hash_)() = nullptr;
  void (*store_post_cobject_)(lumen_post_cobject_fn) = nullptr;
  std::intptr_t (*init_api_dl_)(void*) = nullptr;
  lumen_shutdown_callback (*create_shutdown_callback_)() = nullptr;
  void (*free_sync_reply_)(lumen_cobject*) = nullptr;
};

}  // namespace glowmere::engine
