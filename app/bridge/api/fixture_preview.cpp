/*
 * Keeps the reference count of an engine preview object in step with its C++ handle. A decoded
 * handle takes over one reference, shareWithEngine adds another for each engine call, and dispose
 * or the destructor gives the handle's own back. Address 0 marks a disposed handle, and both
 * sharing functions refuse it.
 */
#include "bridge/api/fixture_preview.h"

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "logging/logger.h"

namespace glowmere::engine {

namespace {

void* asPointer(std::uintptr_t address) {
  return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr): the engine's address
}

}  // namespace

QString messages::disposedHandle() {
  return QStringLiteral("Use after dispose");
}

DisposedHandleError::DisposedHandleError() : EngineErrorType(messages::disposedHandle()) {}

QString DisposedHandleError::toString() const {
  return QStringLiteral("DisposedHandleError: %1").arg(message());
}

std::shared_ptr<const PreviewReferenceCounts> PreviewReferenceCounts::fromWire(const LumenLibWire& wire) {
  // A table of its own over the same library: the library stays open while a handle lives.
  auto table = std::make_shared<LumenLibWire>(wire);
  // The three functions share one table through their captures, so it lives as long as one of them
  // does.
  auto counts = std::make_shared<PreviewReferenceCounts>();
  counts->increment = [table](std::uintptr_t address) {
    table
        ->lumen_arc_increment_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
            asPointer(address));
  };
  counts->decrement = [table](std::uintptr_t address) {
    table
        ->lumen_arc_decrement_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
            asPointer(address));
  };
  // Looks the symbol up without calling it, so no count changes.
  counts->resolveIncrement = [table] {
    table
        ->lumen_arc_increment_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview
        .resolve();
  };
  return counts;
}

FixturePreview::~FixturePreview() {
  try {
    dispose();
  } catch (const BridgeException& failure) {
    // A destructor must not throw; the reference is lost, which the log says.
    logging::Logger(QStringLiteral("glowmere.preview_fixture"))
        .log(logging::log_levels::kWarning, QStringLiteral("Releasing a fixture preview failed"),
             logging::LogError{failureTypeName(failure), describeFailure(failure), std::nullopt, nullptr});
  }
}

void FixturePreview::dispose() {
  if (address_ == 0) {
    return;
  }
  const std::uintptr_t address = address_;
  // Cleared before the decrement: if that call throws, the destructor finds 0 and does not release
  // the same reference twice.
  address_ = 0;
  counts_->decrement(address);
}

void FixturePreview::prepareToShare() const {
  if (address_ == 0) {
    throw DisposedHandleError();
  }
  // An empty std::function throws when called, hence the test.
  if (counts_->resolveIncrement) {
    counts_->resolveIncrement();
  }
}

std::uintptr_t FixturePreview::shareWithEngine() {
  if (address_ == 0) {
    throw DisposedHandleError();
  }
  // Counted before the address is handed out. A handle holding the sole reference goes from 1 to 2
  // here, back to 1 when the engine finishes the call, and to 0 on dispose.
  counts_->increment(address_);
  return address_;
}

std::shared_ptr<FixturePreview> dco_decode_fixture_preview(
    const WireValue& raw, std::shared_ptr<const PreviewReferenceCounts> counts) {
  const WireList& fields = expectRecord(raw, 2);
  // No increment here, since the reply already carries the reference that the handle will release.
  return std::make_shared<FixturePreview>(static_cast<std::uintptr_t>(dco_decode_u_64(fields[0])),
                                          dco_decode_i_64(fields[1]), std::move(counts));
}

LightData dco_decode_light_data(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return LightData{dco_decode_list_rgb_color(fields[0])};
}

GLOWMERE_FIXTURE_PREVIEW_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
