/*
 * Starts the engine library and gives out the operation object built on it. init() checks the
 * library before it hands anything over, so a mismatch leaves api_ empty and init() can be tried
 * again. The shutdown callback is kept at file scope, so it does not depend on a bridge still
 * existing when the application ends.
 */
#include "bridge/lumen_lib.h"

#include <QCoreApplication>

#include "bridge/engine_log_bridge.h"
#include "bridge/external_library.h"
#include "lumen_content_hash.h"

namespace glowmere::engine {

namespace {

lumen_qxh_api kApiTable{LUMEN_QXH_API_MAJOR, LUMEN_QXH_API_MINOR};

lumen_shutdown_callback shutdownCallback = nullptr;

// A free function that reads file-scope state, because qAddPostRoutine takes a plain function
// pointer.
void runShutdownCallback() {
  shutdownCallback(nullptr);
}

// The engine's shutdown callback is asked for once per process and runs when the application's
// runtime ends, whatever happened to the engine before.
void registerShutdownCallbackOnce(RuntimeBinding& binding) {
  if (shutdownCallback != nullptr) {
    return;
  }
  shutdownCallback = binding.createShutdownCallback();
  qAddPostRoutine(runShutdownCallback);
}

}  // namespace

LumenLib& LumenLib::instance() {
  static LumenLib lib;
  return lib;
}

QCoro::Task<void> LumenLib::init() {
  if (api_) {
    throw StateError(messages::initTwice());
  }
  const ExternalLibrary library = ExternalLibrary::open(
      locateLumenLibrary(lumenLibraryDirFromEnvironment(), QCoreApplication::applicationDirPath()));
  auto binding = std::make_shared<RuntimeBinding>(library);
  const std::int32_t libraryHash = binding->getContentHash();
  if (libraryHash != ::lumen::kLumenContentHash) {
    throw StateError(messages::contentHashMismatch(::lumen::kLumenContentHash, libraryHash));
  }
  auto api = std::make_unique<LumenLibApiImpl>(PortTable::instance(), binding,
                                               LumenLibWire::fromExternalLibrary(library));
  binding->storePostCObject(&postCObject);
  binding->initApiDl(&kApiTable);
  registerShutdownCallbackOnce(*binding);
  // Set before the initializers run, since they work through *api_; if they throw, a further
  // init() fails as a second call.
  api_ = std::move(api);
  engineLog_ = executeLumenInitializers(*api_, facility_, echo_);
  co_return;
}

// Members are destroyed in reverse order, so engineLog_ cancels its stream before api_ goes.
LumenLib::~LumenLib() = default;

LumenLibApiImpl& LumenLib::api() {
  if (!api_) {
    throw StateError(messages::notInitialised());
  }
  return *api_;
}

}  // namespace glowmere::engine
