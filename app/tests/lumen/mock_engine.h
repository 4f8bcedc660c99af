/*
 * Replaces the engine behind LumenLibApi with gmock methods and supplies small coroutines that
 * build their results. A test sets an action or expectation on an operation and passes the mock to
 * the code that takes the interface. Operations come in three shapes: plain values returned at
 * once, tasks that the caller awaits, and streams it listens to. The methods share no state, so a
 * write has no effect on a later read unless the test's actions connect them. Code inside
 * glowmere::engine has to write ::testing for gmock's own names, because plain testing finds this
 * namespace first.
 */
#pragma once

#include <gmock/gmock.h>

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "src/lumen/lumen_lib_api.h"

namespace glowmere::engine::testing {

// The fake engine: every operation of LumenLibApi as a mock, so page models and controllers are
// tested against the module interface they take, without the engine library. An asynchronous
// operation's action returns a task, for example one made by resolved(value).
class MockEngine : public LumenLibApi {
 public:
  // LoggingApi
  MOCK_METHOD(QString, qxrootApiLoggingQxbInternalLoggingMaxLevel, (), (override));
  // A stream is returned directly and not inside a task. It admits a single listener, so an action
  // that serves several calls has to open a new stream for each.
  MOCK_METHOD(LumenStream<QxbLogRecord>, qxrootApiLoggingQxbInternalInitLogger, (const QString& maxLevel),
              (override));
  // Without an action, gmock answers a bool method with false.
  MOCK_METHOD(bool, qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput, (), (override));
  // InitializeApi
  MOCK_METHOD(QCoro::Task<void>, qxrootApiInitializeInitializeEngine, (), (override));
  // The resolved helper cannot build this result, because its parameter would have type void. The
  // action has to be a coroutine of its own that just uses co_return.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiInitializeShutdownEngine, (), (override));
  // EngineStatusApi
  MOCK_METHOD(QCoro::Task<EngineStatus>, qxrootApiEngineStatusGetEngineStatus, (), (override));
  // AppEventsApi
  MOCK_METHOD(LumenStream<AppEvent>, qxrootApiAppEventsCreateAppEventStream, (), (override));
  // UiApi
  MOCK_METHOD(QCoro::Task<UIConfig>, qxrootApiUiUiConfigRead, (), (override));
  // Arguments passed by reference belong to the caller. An action written as a coroutine must copy
  // what it needs before it first suspends, as the object may be gone when it resumes.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiUiUiConfigWrite, (const UIConfig& config), (override));
  // OnboardingApi
  MOCK_METHOD(QCoro::Task<OnboardingState>, qxrootApiOnboardingReadOnboardingState, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiOnboardingWriteOnboardingState, (const OnboardingState& state),
              (override));
  // AppReleasesApi
  MOCK_METHOD(QCoro::Task<bool>, qxrootApiAppReleasesIsNewRelease, (), (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiAppReleasesGetLatestReleaseVersion, (), (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiAppReleasesGetNewReleaseNotes, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiAppReleasesAcknowledgeRelease, (), (override));
  // EffectApi
  MOCK_METHOD(Effect, qxrootApiEffectEffectCreate, (), (override));
  MOCK_METHOD(QCoro::Task<std::vector<EffectItem>>, qxrootApiEffectEffectList, (), (override));
  // A task can be moved but not copied, so an action that answers repeated calls must create a new
  // task each time instead of handing out a stored one.
  MOCK_METHOD(QCoro::Task<Effect>, qxrootApiEffectEffectRead, (const QString& id), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectEffectDeleteById, (const QString& id), (override));
  MOCK_METHOD(QCoro::Task<Effect>, qxrootApiEffectEffectReadFromFile, (const QString& fileName), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectEffectWrite, (const Effect& effect), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectEffectWriteToFile,
              (const Effect& effect, const QString& fileName), (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiEffectEffectToJson, (const Effect& effect), (override));
  MOCK_METHOD(QCoro::Task<Effect>, qxrootApiEffectEffectEmbed, (const Effect& effect), (override));
  // Returns its text at once, unlike the JSON operations next to it, so the action gives a plain
  // QString and no task.
  MOCK_METHOD(QString, qxrootApiEffectEffectGetDataDocumentation,
              (const Effect& effect, const EffectColorScheme& scheme), (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiEffectEffectItemToJson, (const EffectItem& item), (override));
  MOCK_METHOD(LumenStream<EffectError>, qxrootApiEffectCreateEffectErrorStream, (), (override));
  // The return type stands in extra parentheses because the comma inside std::pair would otherwise
  // split it into two macro arguments.
  MOCK_METHOD((QCoro::Task<std::pair<std::int64_t, std::int64_t>>),
              qxrootApiEffectEffectUpdateEmbeddedInstances, (const Effect& effect), (override));
  // FixturePreviewApi
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixturePreviewFixturePreviewSetColorScheme,
              (FixturePreview & preview, const EffectColorScheme& scheme), (override));
  // The handle arrives as a non-const reference. To expect one particular handle, match it with
  // ::testing::Ref, which compares the object's address and copies nothing.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixturePreviewFixturePreviewRunEffectMix,
              (FixturePreview & preview, const EffectMix& mix), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixturePreviewFixturePreviewRunEffect,
              (FixturePreview & preview, const Effect& effect), (override));
  MOCK_METHOD(LumenStream<LightData>, qxrootApiFixturePreviewFixturePreviewStream, (FixturePreview & preview),
              (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixturePreviewFixturePreviewDelete, (FixturePreview & preview),
              (override));
  // The task yields shared ownership, while the other preview operations only borrow the handle,
  // so the test or the code under test has to keep the pointer. A handle can be made without an
  // engine by decoding a reply with counting callbacks, as fixture_preview_handle_test.cpp does.
  MOCK_METHOD(QCoro::Task<std::shared_ptr<FixturePreview>>, qxrootApiFixturePreviewFixturePreviewCreate,
              (std::uint32_t lightCount), (override));
  // EffectColorApi
  MOCK_METHOD(QCoro::Task<EffectColor>, qxrootApiEffectColorEffectColorFromRgb,
              (std::uint8_t red, std::uint8_t green, std::uint8_t blue), (override));
  MOCK_METHOD(EffectColorScheme, qxrootApiEffectColorEffectColorSchemeCreate, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectColorEffectColorSchemeWrite,
              (const EffectColorScheme& scheme), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectColorEffectColorSchemeDelete,
              (const EffectColorScheme& scheme), (override));
  // Answers at once, so code that paints can call it without awaiting; the color comes from the
  // action and is not looked up in the scheme.
  MOCK_METHOD(RgbColor, qxrootApiEffectColorEffectColorSchemeGetColor,
              (const EffectColorScheme& scheme, const ColorReference& reference), (override));
  MOCK_METHOD(QCoro::Task<std::vector<EffectColorScheme>>, qxrootApiEffectColorEffectColorSchemeReadAll, (),
              (override));
  // EffectMixApi
  MOCK_METHOD(EffectMix, qxrootApiEffectMixEffectMixCreate, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectMixEffectMixDeleteById, (const QString& id), (override));
  // Copying a mix is synchronous and takes no name, whereas duplicating a scene returns a task and
  // takes the new name.
  MOCK_METHOD(EffectMix, qxrootApiEffectMixEffectMixDuplicate, (const EffectMix& mix), (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiEffectMixEffectMixItemToJson, (const EffectMixItem& item),
              (override));
  MOCK_METHOD(QCoro::Task<std::vector<EffectMixItem>>, qxrootApiEffectMixEffectMixList, (), (override));
  MOCK_METHOD(QCoro::Task<EffectMix>, qxrootApiEffectMixEffectMixRead, (const QString& id), (override));
  MOCK_METHOD(QCoro::Task<EffectMix>, qxrootApiEffectMixEffectMixReadFromFile, (const QString& path),
              (override));
  MOCK_METHOD(QCoro::Task<QString>, qxrootApiEffectMixEffectMixToJson, (const EffectMix& mix), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectMixEffectMixWrite, (const EffectMix& mix), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiEffectMixEffectMixWriteToFile,
              (const EffectMix& mix, const QString& path), (override));
  // Creating a layer returns a task although creating a mix does not, so the two need different
  // actions.
  MOCK_METHOD(QCoro::Task<Layer>, qxrootApiEffectMixLayerCreate, (), (override));
  // TransformApi
  MOCK_METHOD(Curve, qxrootApiTransformCurveFromParameters, (const CurveParameters& parameters), (override));
  // Nothing ties the result to sampleCount: if the caller relies on that many samples, the action
  // has to produce them.
  MOCK_METHOD(QCoro::Task<std::vector<Sample>>, qxrootApiTransformCurveInterpolate,
              (const Curve& curve, double start, double end, std::uint32_t sampleCount), (override));
  // This and the next operation convert in opposite directions but are mocked separately. A test
  // that uses both must give them matching answers, or a type will not survive the round trip.
  MOCK_METHOD(CurveType, qxrootApiTransformCurveParametersCurveType, (const CurveParameters& parameters),
              (override));
  MOCK_METHOD(CurveParameters, qxrootApiTransformCurveParametersFromType, (CurveType type), (override));
  MOCK_METHOD(QCoro::Task<LayerTransform>, qxrootApiTransformLayerTransformCreate,
              (const CurveParameters& curveParameters), (override));
  // AudioApi
  MOCK_METHOD(QCoro::Task<AudioConfig>, qxrootApiAudioAudioDevice, (), (override));
  MOCK_METHOD(QCoro::Task<std::vector<AudioConfig>>, qxrootApiAudioAudioDeviceList, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiAudioSetAudioDevice, (const AudioConfig& device), (override));
  // The index counts from zero, as in the channels list of AudioConfig.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiAudioSetChannelEnabled, (std::uint32_t channelIndex, bool enabled),
              (override));
  // AudioLevelsApi
  MOCK_METHOD(LumenStream<AudioLevels>, qxrootApiAudioLevelsCreateLevelsStream, (), (override));
  // SignalDataApi
  MOCK_METHOD(LumenStream<SignalData>, qxrootApiSignalDataCreateSignalStream, (), (override));
  // SceneApi
  MOCK_METHOD(QCoro::Task<std::vector<SceneItem>>, qxrootApiSceneSceneList, (), (override));
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneRead, (std::int64_t id), (override));
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneCreate,
              (const QString& name, const EffectColorScheme& colorScheme), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneActivateById, (std::int64_t id), (override));
  // Name the type when building this result, as in resolved with std::optional<std::int64_t>. From
  // a bare std::nullopt or a literal 7 the helper would deduce nullopt_t or int, and the task
  // would not fit.
  MOCK_METHOD(QCoro::Task<std::optional<std::int64_t>>, qxrootApiSceneSceneActiveSceneId, (), (override));
  // The position in the vector carries the new order, so an expectation should compare the
  // complete sequence and not just its members.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneReorder, (const std::vector<std::int64_t>& ids),
              (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneWrite, (const Scene& scene), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneDelete, (const Scene& scene), (override));
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneDuplicate, (const Scene& scene, const QString& name),
              (override));
  // The scene passed in is const and the changed one comes back in the task. An action that
  // returns its argument untouched therefore looks to the caller like an edit without effect.
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneAddFixture,
              (const Scene& scene, const QString& fixtureId), (override));
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneRemoveFixture,
              (const Scene& scene, const QString& fixtureId), (override));
  MOCK_METHOD(QCoro::Task<Scene>, qxrootApiSceneSceneUpdateFixtureEffectMix,
              (const Scene& scene, const QString& fixtureId, const EffectMix& effectMix), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneLoad, (const Scene& scene), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiSceneSceneRun, (const Scene& scene), (override));
  // MidiApi
  MOCK_METHOD(LumenStream<MidiEvent>, qxrootApiMidiCreateMidiEventStream, (), (override));
  MOCK_METHOD(QCoro::Task<std::vector<MidiPortId>>, qxrootApiMidiMidiPortIdAvailable, (), (override));
  MOCK_METHOD(QCoro::Task<std::vector<MidiPortId>>, qxrootApiMidiMidiPortIdConnected, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiMidiMidiPortIdConnect, (const MidiPortId& port), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiMidiMidiPortIdDisconnect, (const MidiPortId& port), (override));
  MOCK_METHOD(QCoro::Task<std::vector<MidiBinding>>, qxrootApiMidiMidiBindingList, (), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiMidiMidiBindingAdd, (const MidiBinding& binding), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiMidiMidiBindingRemove, (const MidiBinding& binding), (override));
  // An event without a binding is answered with an empty optional, not with a failed task.
  MOCK_METHOD(QCoro::Task<std::optional<MidiBinding>>, qxrootApiMidiMidiBindingForEvent,
              (const MidiEvent& event), (override));
  // FixtureApi
  MOCK_METHOD(QCoro::Task<std::vector<Fixture>>, qxrootApiFixtureFixtureAll, (), (override));
  MOCK_METHOD(Fixture, qxrootApiFixtureFixtureCreate, (const QString& name), (override));
  // Yields a list of scene items, not void, so the action must supply one even if it is empty.
  MOCK_METHOD(QCoro::Task<std::vector<SceneItem>>, qxrootApiFixtureFixtureDelete, (const Fixture& fixture),
              (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureFixtureWrite, (const Fixture& fixture), (override));
  // Entering and leaving edit mode are independent mocks; a test that cares about their order has
  // to demand it, for example with ::testing::InSequence.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureFixtureEnterEditMode, (const Fixture& fixture), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureFixtureExitEditMode, (const Fixture& fixture), (override));
  // StripFixtureApi
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureNewFromFixture, (const Fixture& fixture),
              (override));
  MOCK_METHOD(QString, qxrootApiStripFixtureStripFixtureId, (const StripFixture& strip), (override));
  MOCK_METHOD(std::vector<MappedDevice>, qxrootApiStripFixtureStripFixtureMappedDevices,
              (const StripFixture& strip), (override));
  // Position and width are unsigned here but signed in the resize operation below. Each mock must
  // repeat the interface's exact types, or override does not compile.
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureAddDevice,
              (const StripFixture& strip, const FixtureDevice& device, std::uint64_t x, std::uint64_t width,
               bool reversed),
              (override));
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureAdjustMappingSize,
              (const StripFixture& strip, std::int64_t index, std::int64_t x, std::int64_t width,
               std::int64_t deviceLightCount),
              (override));
  // The strip operations return a new strip and leave the argument alone, so a test with several
  // edits has to feed each result into the next call.
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureRemoveDevice,
              (const StripFixture& strip, std::int64_t index), (override));
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureReorderDevices,
              (const StripFixture& strip, std::int64_t oldIndex, std::int64_t newIndex), (override));
  MOCK_METHOD(StripFixture, qxrootApiStripFixtureStripFixtureSetFlipped,
              (const StripFixture& strip, std::int64_t index, bool flipped), (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiStripFixtureStripFixtureWrite, (const StripFixture& strip),
              (override));
  // FixtureDeviceApi
  MOCK_METHOD(QCoro::Task<std::vector<FixtureDevice>>, qxrootApiFixtureDeviceFixtureDeviceAll, (),
              (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureDeviceFixtureDeviceAdd, (const FixtureDevice& device),
              (override));
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureDeviceFixtureDeviceDelete, (const FixtureDevice& device),
              (override));
  MOCK_METHOD(FixtureAddress, qxrootApiFixtureDeviceFixtureDeviceNetworkAddress,
              (const FixtureDevice& device), (override));
  // Reports only completion. The changed device does not come back, so a test that expects the new
  // limit must also prepare the operation that reads devices.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness,
              (const FixtureDevice& device, double maxBrightness), (override));
  // The optional lets the action answer without a device, which is different from a task that
  // fails.
  MOCK_METHOD(QCoro::Task<std::optional<FixtureDevice>>, qxrootApiFixtureDeviceFixtureDeviceRefreshConfig,
              (const FixtureDevice& device), (override));
  // FixtureDiscoveryApi
  MOCK_METHOD(LumenStream<FixtureResult>, qxrootApiFixtureDiscoveryStartDiscovery, (), (override));
  // Stopping does not end a stream that the start operation handed out; the test has to end it
  // itself if the code waits for that.
  MOCK_METHOD(QCoro::Task<void>, qxrootApiFixtureDiscoveryStopDiscovery, (), (override));
  MOCK_METHOD(QCoro::Task<PairingResult>, qxrootApiFixtureDiscoveryFixtureResultPair,
              (const FixtureResult& result), (override));
};

// A task that completes with `value` when awaited.
template <typename T>
QCoro::Task<T> resolved(T value) {
  // The value is taken by copy or move into the coroutine's frame, so the task stays valid after
  // the caller's argument is gone.
  co_return value;
}

// Declares T as its result only to give co_return an expression of the right type; control leaves
// by the exception. The pointer must not be null, since std::rethrow_exception requires an
// exception to throw.
template <typename T>
[[noreturn]] T rethrown(const std::exception_ptr& error) {
  std::rethrow_exception(error);
}

// A task that fails with `error` when awaited.
template <typename T>
QCoro::Task<T> rejected(std::exception_ptr error) {
  // The co_return makes this function a coroutine, so the exception is stored in the task and
  // surfaces at the await, not at the call. T cannot be deduced from the argument and has to be
  // named. It may be void, so this helper also serves the operations that return no value.
  co_return rethrown<T>(error);
}

}  // namespace glowmere::engine::testing
