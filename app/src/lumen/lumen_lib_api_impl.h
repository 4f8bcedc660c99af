/*
 * Joins the parts needed to talk to the loaded engine library into one object that implements the
 * whole engine interface. For an operation, the platform's encoders turn the arguments into wire
 * structs, the wire calls the named entry point, and the handler runs that call and applies the
 * reply decoder. The return type shows how an operation completes: a plain value is ready on
 * return, a QCoro::Task has to be awaited, and a LumenStream delivers a series of values. The
 * parts are built once in the constructor and shared by all operations, and their declaration
 * order matters.
 */
#pragma once

#include <memory>

#include "src/lumen/call_handler.h"
#include "src/lumen/lumen_lib_api.h"
#include "src/lumen/lumen_lib_api_impl_platform.h"
#include "src/lumen/lumen_lib_wire.h"
#include "src/lumen/runtime_binding.h"

// The operation object: the call handler, the symbol table, the encoders and the runtime binding,
// and the engine interface implemented over them.
//
// How a module adds an operation (its files in app/src/lumen/api/):
//   - <module>.h/.cpp: its records with their dco_decode_<type> decoders (built from dco_decode.h),
//     their cst_encode_<type> encoders (LumenLibApiImplPlatform's shapes), and the public
//     wrappers, each a thin forward to LumenLib::instance().api();
//   - <module>_api.h: the pure virtual member qxrootApi<Module><Operation> in the module's interface;
//   - <module>_api.cpp: its definition as a member of LumenLibApiImpl, which builds the call in one
//     of the shapes of operation_calls.h, calling the entry point through wire();
//   - the override below, and the mock in the tests' MockEngine.
// The engine side adds the entry to lumen/abi/lumen_exports.def, the export in lumen/abi/ and the
// behaviour in lumen/engine/.
namespace glowmere::engine {

// Every pure virtual member of the module interfaces needs an override here; if one is missing,
// the class stays abstract and LumenLib cannot create it. The override keyword turns a signature
// that has drifted from its interface into a compile error.
class LumenLibApiImpl final : public LumenLibApi {
 public:
  // The port table is passed by reference and stays owned by the caller, while the runtime binding
  // is shared and the wire is moved in. The platform is built from the member wire_ and not from
  // the parameter wire, which has already been moved from by then.
  LumenLibApiImpl(PortTable& ports, std::shared_ptr<RuntimeBinding> binding, LumenLibWire wire)
      : handler_(ports, std::move(binding)), wire_(std::move(wire)), platform_(wire_) {}
  // Deleting the copy operations also keeps the compiler from generating moves, so the object
  // stays at one address. Operations rely on this: their callables hold a reference to it.
  // LumenLib therefore owns it through a unique_ptr.
  LumenLibApiImpl(const LumenLibApiImpl&) = delete;
  LumenLibApiImpl& operator=(const LumenLibApiImpl&) = delete;

  // Entry for running a call: executeSync hands back the decoded value directly, executeNormal
  // hands back a task and gives the callable a port for the reply.
  CallHandler& handler() { return handler_; }
  // Calls an entry point by its symbol name. The caller supplies the function signature as the
  // template argument, so name, signature and export have to be changed together.
  LumenLibWire& wire() { return wire_; }
  // Source of the boxes and lists that encoders fill. Operations use it inside the callable given
  // to the handler, so encoding happens as part of the call.
  LumenLibApiImplPlatform& platform() { return platform_; }
  // The preview handle's reference-count pair of this engine library, made at the first decoding
  // of a handle and shared by every handle this object decodes.
  std::shared_ptr<const PreviewReferenceCounts> previewReferenceCounts();

  // LoggingApi
  QString qxrootApiLoggingQxbInternalLoggingMaxLevel() override;
  // The stream is returned directly, not inside a task, so there is nothing to await before
  // subscribing to it.
  LumenStream<QxbLogRecord> qxrootApiLoggingQxbInternalInitLogger(const QString& maxLevel) override;
  // Synchronous: the flag is ready when the call returns, and the calling thread waits for it.
  bool qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput() override;
  // InitializeApi
  QCoro::Task<void> qxrootApiInitializeInitializeEngine() override;
  QCoro::Task<void> qxrootApiInitializeShutdownEngine() override;
  // EngineStatusApi
  QCoro::Task<EngineStatus> qxrootApiEngineStatusGetEngineStatus() override;
  // AppEventsApi
  LumenStream<AppEvent> qxrootApiAppEventsCreateAppEventStream() override;
  // UiApi
  QCoro::Task<UIConfig> qxrootApiUiUiConfigRead() override;
  // The task carries no value, but it still has to be awaited to learn that the write is done or
  // has failed.
  QCoro::Task<void> qxrootApiUiUiConfigWrite(const UIConfig& config) override;
  // OnboardingApi
  QCoro::Task<OnboardingState> qxrootApiOnboardingReadOnboardingState() override;
  QCoro::Task<void> qxrootApiOnboardingWriteOnboardingState(const OnboardingState& state) override;
  // AppReleasesApi
  QCoro::Task<bool> qxrootApiAppReleasesIsNewRelease() override;
  QCoro::Task<QString> qxrootApiAppReleasesGetLatestReleaseVersion() override;
  QCoro::Task<QString> qxrootApiAppReleasesGetNewReleaseNotes() override;
  QCoro::Task<void> qxrootApiAppReleasesAcknowledgeRelease() override;
  // EffectApi
  Effect qxrootApiEffectEffectCreate() override;
  // Yields EffectItem records, which are a different type from the Effect that the read operations
  // return.
  QCoro::Task<std::vector<EffectItem>> qxrootApiEffectEffectList() override;
  QCoro::Task<Effect> qxrootApiEffectEffectRead(const QString& id) override;
  // Takes the id alone, so no Effect has to be loaded first.
  QCoro::Task<void> qxrootApiEffectEffectDeleteById(const QString& id) override;
  QCoro::Task<Effect> qxrootApiEffectEffectReadFromFile(const QString& fileName) override;
  QCoro::Task<void> qxrootApiEffectEffectWrite(const Effect& effect) override;
  QCoro::Task<void> qxrootApiEffectEffectWriteToFile(const Effect& effect, const QString& fileName) override;
  QCoro::Task<QString> qxrootApiEffectEffectToJson(const Effect& effect) override;
  QCoro::Task<Effect> qxrootApiEffectEffectEmbed(const Effect& effect) override;
  // Synchronous although it takes two whole records, both of which are needed for one text. The
  // caller is held up until the text is there.
  QString qxrootApiEffectEffectGetDataDocumentation(const Effect& effect,
                                                    const EffectColorScheme& scheme) override;
  QCoro::Task<QString> qxrootApiEffectEffectItemToJson(const EffectItem& item) override;
  LumenStream<EffectError> qxrootApiEffectCreateEffectErrorStream() override;
  // The two counts have the same type and no names, so they are told apart by position alone;
  // swapping first and second would compile.
  QCoro::Task<std::pair<std::int64_t, std::int64_t>> qxrootApiEffectEffectUpdateEmbeddedInstances(
      const Effect& effect) override;
  // FixturePreviewApi
  QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewSetColorScheme(
      FixturePreview& preview, const EffectColorScheme& scheme) override;
  // The preview is a non-const reference to an existing object, so there is no null case here; a
  // caller holding a shared_ptr must check it before dereferencing.
  QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffectMix(FixturePreview& preview,
                                                                      const EffectMix& mix) override;
  QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewRunEffect(FixturePreview& preview,
                                                                   const Effect& effect) override;
  // Returned without a task, unlike the other operations on a preview.
  LumenStream<LightData> qxrootApiFixturePreviewFixturePreviewStream(FixturePreview& preview) override;
  // Receives a reference and so cannot reset the caller's shared_ptr. The C++ object lives on
  // until its last owner lets go, and callers should drop their pointers after this.
  QCoro::Task<void> qxrootApiFixturePreviewFixturePreviewDelete(FixturePreview& preview) override;
  // The result is shared, so several owners can hold one preview. The count is unsigned: a signed
  // -1 passed by mistake would arrive as 4294967295.
  QCoro::Task<std::shared_ptr<FixturePreview>> qxrootApiFixturePreviewFixturePreviewCreate(
      std::uint32_t lightCount) override;
  // EffectColorApi
  QCoro::Task<EffectColor> qxrootApiEffectColorEffectColorFromRgb(std::uint8_t red, std::uint8_t green,
                                                                  std::uint8_t blue) override;
  // Synchronous, so a new scheme can be used at once; writing and deleting one are tasks.
  EffectColorScheme qxrootApiEffectColorEffectColorSchemeCreate() override;
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeWrite(const EffectColorScheme& scheme) override;
  // Takes the whole scheme, where effects and effect mixes are deleted by id.
  QCoro::Task<void> qxrootApiEffectColorEffectColorSchemeDelete(const EffectColorScheme& scheme) override;
  // Synchronous, so it can be used where a colour is needed immediately, at the price of an engine
  // call for each lookup.
  RgbColor qxrootApiEffectColorEffectColorSchemeGetColor(const EffectColorScheme& scheme,
                                                         const ColorReference& reference) override;
  QCoro::Task<std::vector<EffectColorScheme>> qxrootApiEffectColorEffectColorSchemeReadAll() override;
  // EffectMixApi
  EffectMix qxrootApiEffectMixEffectMixCreate() override;
  QCoro::Task<void> qxrootApiEffectMixEffectMixDeleteById(const QString& id) override;
  // The source is const and the copy comes back as a separate value, so the caller's own mix is
  // not altered.
  EffectMix qxrootApiEffectMixEffectMixDuplicate(const EffectMix& mix) override;
  QCoro::Task<QString> qxrootApiEffectMixEffectMixItemToJson(const EffectMixItem& item) override;
  QCoro::Task<std::vector<EffectMixItem>> qxrootApiEffectMixEffectMixList() override;
  QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixRead(const QString& id) override;
  QCoro::Task<EffectMix> qxrootApiEffectMixEffectMixReadFromFile(const QString& path) override;
  QCoro::Task<QString> qxrootApiEffectMixEffectMixToJson(const EffectMix& mix) override;
  QCoro::Task<void> qxrootApiEffectMixEffectMixWrite(const EffectMix& mix) override;
  QCoro::Task<void> qxrootApiEffectMixEffectMixWriteToFile(const EffectMix& mix,
                                                           const QString& path) override;
  // A task, although creating an effect mix is synchronous, so code that builds a mix with layers
  // has to await this step.
  QCoro::Task<Layer> qxrootApiEffectMixLayerCreate() override;
  // TransformApi
  Curve qxrootApiTransformCurveFromParameters(const CurveParameters& parameters) override;
  // Reached through Curve::interpolate, which passes the curve itself. The curve is taken by
  // reference and has to outlive the start of the call.
  QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(const Curve& curve, double start,
                                                                      double end,
                                                                      std::uint32_t sampleCount) override;
  // Reached through CurveParameters::curveType. It goes to the engine even though the parameters
  // know their own kind, because the engine names the type.
  CurveType qxrootApiTransformCurveParametersCurveType(const CurveParameters& parameters) override;
  CurveParameters qxrootApiTransformCurveParametersFromType(CurveType type) override;
  QCoro::Task<LayerTransform> qxrootApiTransformLayerTransformCreate(
      const CurveParameters& curveParameters) override;
  // AudioApi
  QCoro::Task<AudioConfig> qxrootApiAudioAudioDevice() override;
  QCoro::Task<std::vector<AudioConfig>> qxrootApiAudioAudioDeviceList() override;
  QCoro::Task<void> qxrootApiAudioSetAudioDevice(const AudioConfig& device) override;
  // Names a channel but no device, so the arguments alone do not say which device's channel is
  // meant.
  QCoro::Task<void> qxrootApiAudioSetChannelEnabled(std::uint32_t channelIndex, bool enabled) override;
  // AudioLevelsApi
  LumenStream<AudioLevels> qxrootApiAudioLevelsCreateLevelsStream() override;
  // SignalDataApi
  LumenStream<SignalData> qxrootApiSignalDataCreateSignalStream() override;
  // SceneApi
  QCoro::Task<std::vector<SceneItem>> qxrootApiSceneSceneList() override;
  // Scene ids are 64-bit integers, while effects and effect mixes are addressed by strings.
  QCoro::Task<Scene> qxrootApiSceneSceneRead(std::int64_t id) override;
  QCoro::Task<Scene> qxrootApiSceneSceneCreate(const QString& name,
                                               const EffectColorScheme& colorScheme) override;
  QCoro::Task<void> qxrootApiSceneSceneActivateById(std::int64_t id) override;
  // An empty optional and an id of 0 are different answers, so test has_value() and not the
  // number.
  QCoro::Task<std::optional<std::int64_t>> qxrootApiSceneSceneActiveSceneId() override;
  // Takes the bare ids, not the scenes, so the caller's Scene records are left as they are.
  QCoro::Task<void> qxrootApiSceneSceneReorder(const std::vector<std::int64_t>& ids) override;
  QCoro::Task<void> qxrootApiSceneSceneWrite(const Scene& scene) override;
  QCoro::Task<void> qxrootApiSceneSceneDelete(const Scene& scene) override;
  // The scene passed in is const, so the outcome is in the returned Scene. The same holds for
  // adding and removing fixtures and for changing a fixture's mix: a caller that makes several
  // changes should pass each result to the next call.
  QCoro::Task<Scene> qxrootApiSceneSceneDuplicate(const Scene& scene, const QString& name) override;
  QCoro::Task<Scene> qxrootApiSceneSceneAddFixture(const Scene& scene, const QString& fixtureId) override;
  QCoro::Task<Scene> qxrootApiSceneSceneRemoveFixture(const Scene& scene, const QString& fixtureId) override;
  // Names the fixture by id but passes the mix as a whole record, so the mix need not be looked up
  // by id.
  QCoro::Task<Scene> qxrootApiSceneSceneUpdateFixtureEffectMix(const Scene& scene, const QString& fixtureId,
                                                               const EffectMix& effectMix) override;
  QCoro::Task<void> qxrootApiSceneSceneLoad(const Scene& scene) override;
  QCoro::Task<void> qxrootApiSceneSceneRun(const Scene& scene) override;
  // MidiApi
  LumenStream<MidiEvent> qxrootApiMidiCreateMidiEventStream() override;
  QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdAvailable() override;
  QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdConnected() override;
  QCoro::Task<void> qxrootApiMidiMidiPortIdConnect(const MidiPortId& port) override;
  QCoro::Task<void> qxrootApiMidiMidiPortIdDisconnect(const MidiPortId& port) override;
  QCoro::Task<std::vector<MidiBinding>> qxrootApiMidiMidiBindingList() override;
  QCoro::Task<void> qxrootApiMidiMidiBindingAdd(const MidiBinding& binding) override;
  QCoro::Task<void> qxrootApiMidiMidiBindingRemove(const MidiBinding& binding) override;
  // The optional can be empty, so callers have to handle an event that yields no binding.
  QCoro::Task<std::optional<MidiBinding>> qxrootApiMidiMidiBindingForEvent(const MidiEvent& event) override;
  // FixtureApi
  QCoro::Task<std::vector<Fixture>> qxrootApiFixtureFixtureAll() override;
  // Synchronous, unlike the other fixture operations, and needs just a name.
  Fixture qxrootApiFixtureFixtureCreate(const QString& name) override;
  // Unlike the other delete operations it returns records, a list of scene items, which a caller
  // should not drop unread.
  QCoro::Task<std::vector<SceneItem>> qxrootApiFixtureFixtureDelete(const Fixture& fixture) override;
  QCoro::Task<void> qxrootApiFixtureFixtureWrite(const Fixture& fixture) override;
  // Entering and leaving are separate calls, and no guard object ties them together. Whoever
  // enters has to make the matching exit call on every path, including after a failed edit.
  QCoro::Task<void> qxrootApiFixtureFixtureEnterEditMode(const Fixture& fixture) override;
  QCoro::Task<void> qxrootApiFixtureFixtureExitEditMode(const Fixture& fixture) override;
  // StripFixtureApi
  StripFixture qxrootApiStripFixtureStripFixtureNewFromFixture(const Fixture& fixture) override;
  QString qxrootApiStripFixtureStripFixtureId(const StripFixture& strip) override;
  std::vector<MappedDevice> qxrootApiStripFixtureStripFixtureMappedDevices(
      const StripFixture& strip) override;
  // The strip is const and the changed one is returned, as with the other strip edits, so ignoring
  // the result loses the edit. x and width are unsigned here: a negative int would wrap to a huge
  // value, with -1 becoming 18446744073709551615.
  StripFixture qxrootApiStripFixtureStripFixtureAddDevice(const StripFixture& strip,
                                                          const FixtureDevice& device, std::uint64_t x,
                                                          std::uint64_t width, bool reversed) override;
  // Here x and width are signed, unlike when a device is added, so values moved between the two
  // calls need a range check first.
  StripFixture qxrootApiStripFixtureStripFixtureAdjustMappingSize(const StripFixture& strip,
                                                                  std::int64_t index, std::int64_t x,
                                                                  std::int64_t width,
                                                                  std::int64_t deviceLightCount) override;
  StripFixture qxrootApiStripFixtureStripFixtureRemoveDevice(const StripFixture& strip,
                                                             std::int64_t index) override;
  // Both indexes are plain integers of one type, so the order of the arguments matters: the old
  // position comes first.
  StripFixture qxrootApiStripFixtureStripFixtureReorderDevices(const StripFixture& strip,
                                                               std::int64_t oldIndex,
                                                               std::int64_t newIndex) override;
  StripFixture qxrootApiStripFixtureStripFixtureSetFlipped(const StripFixture& strip, std::int64_t index,
                                                           bool flipped) override;
  // The one strip operation that returns a task. The edits before it are synchronous and hand back
  // new strips, so pass the last one returned.
  QCoro::Task<void> qxrootApiStripFixtureStripFixtureWrite(const StripFixture& strip) override;
  // FixtureDeviceApi
  QCoro::Task<std::vector<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceAll() override;
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceAdd(const FixtureDevice& device) override;
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceDelete(const FixtureDevice& device) override;
  FixtureAddress qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(const FixtureDevice& device) override;
  // The type puts no bounds on the double, so the signature does not stop a value that is out of
  // range.
  QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(const FixtureDevice& device,
                                                                        double maxBrightness) override;
  // The device passed in is const, so a refreshed configuration is found in the result alone, and
  // the result may be empty.
  QCoro::Task<std::optional<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(
      const FixtureDevice& device) override;
  // FixtureDiscoveryApi
  LumenStream<FixtureResult> qxrootApiFixtureDiscoveryStartDiscovery() override;
  // Takes no argument, so it cannot single out one of several discovery streams.
  QCoro::Task<void> qxrootApiFixtureDiscoveryStopDiscovery() override;
  // Takes a record of the type the discovery stream delivers, so a found fixture can be passed on
  // as received.
  QCoro::Task<PairingResult> qxrootApiFixtureDiscoveryFixtureResultPair(const FixtureResult& result) override;

 private:
  // Members are built in the order they are declared here, whatever order the constructor lists,
  // and destroyed in reverse.
  CallHandler handler_;
  LumenLibWire wire_;
  // Has to stay below wire_, because it is constructed from it; placed above, it would be given a
  // wire that does not exist yet.
  LumenLibApiImplPlatform platform_;
  // Null until the first preview handle is decoded. Being shared, the pair can outlive this object
  // for as long as a decoded handle still holds it.
  std::shared_ptr<const PreviewReferenceCounts> previewReferenceCounts_;
};

}  // namespace glowmere::engine
