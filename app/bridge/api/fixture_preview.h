#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_mix.h"
#include "bridge/bridge_errors.h"
#include "bridge/lumen_lib_wire.h"
#include "bridge/wire_value.h"

// The engine module `fixture_preview`: the one engine object held by handle. The handle owns one
// strong reference on the engine object and gives it back exactly once, by dispose() or, when it
// is dropped undisposed, by its release hook (its destructor).
namespace glowmere::engine {

// An operation on a handle that was disposed. Raised before anything reaches the engine.
class DisposedHandleError : public EngineErrorType {
 public:
  DisposedHandleError();
  QString toString() const override;
};

namespace messages {
QString disposedHandle();
}  // namespace messages

// The engine's two reference-count entry points, each taking the object's address.
struct PreviewReferenceCounts {
  std::function<void(std::uintptr_t address)> increment;
  std::function<void(std::uintptr_t address)> decrement;
  // Looks the increment entry point up ahead of its first call, so that a missing one fails an
  // operation before anything is encoded or counted. Empty when there is nothing to look up.
  std::function<void()> resolveIncrement;

  // The pair of this engine library, looked up by name at first use. It keeps its own reference
  // to the library, so handles may outlive the operation object that decoded them.
  static std::shared_ptr<const PreviewReferenceCounts> fromWire(const LumenLibWire& wire);
};

// One frame of a preview: a colour per light, first light first.
struct LightData {
  std::vector<RgbColor> colors;

  bool operator==(const LightData&) const = default;
};

class FixturePreview {
 public:
  // A preview object for exactly this many lights.
  static QCoro::Task<std::shared_ptr<FixturePreview>> create(std::uint32_t lightCount);
  QCoro::Task<void> setColorScheme(const EffectColorScheme& scheme);
  QCoro::Task<void> runEffectMix(const EffectMix& mix);
  // Fails with the script's EffectError.
  QCoro::Task<void> runEffect(const Effect& effect);
  // The frames, opened once right after create.
  LumenStream<LightData> stream();
  // The engine's delete: asks the engine to delete the object; the handle keeps its reference
  // until dispose.
  QCoro::Task<void> remove();

  FixturePreview(std::uintptr_t address, std::int64_t nativeSize,
                 std::shared_ptr<const PreviewReferenceCounts> counts)
      : address_(address), nativeSize_(nativeSize), counts_(std::move(counts)) {}
  // The release hook: an undisposed handle gives its reference back here.
  ~FixturePreview();
  FixturePreview(const FixturePreview&) = delete;
  FixturePreview& operator=(const FixturePreview&) = delete;

  // Gives the handle's reference back once; later calls do nothing.
  void dispose();
  bool isDisposed() const { return address_ == 0; }
  std::int64_t nativeSize() const { return nativeSize_; }

  // Checks that an operation may use the handle: a disposed one fails with DisposedHandleError,
  // and a missing increment entry point with its LibraryError; nothing is counted.
  void prepareToShare() const;
  // The address to pass to an engine operation, after adding the reference the engine gives back
  // when it is done with the call. Operations call it last, once their entry point is resolved
  // and their arguments are encoded, so a failure before the call leaves the count unchanged. A
  // disposed handle fails with DisposedHandleError and the count is not touched.
  std::uintptr_t shareWithEngine();

 private:
  std::uintptr_t address_;
  std::int64_t nativeSize_;
  std::shared_ptr<const PreviewReferenceCounts> counts_;
};

// The reply of create: [address, native size]; the handle takes over the reference it carries.
std::shared_ptr<FixturePreview> dco_decode_fixture_preview(
    const WireValue& raw, std::shared_ptr<const PreviewReferenceCounts> counts);
LightData dco_decode_light_data(const WireValue& raw);

}  // namespace glowmere::engine
