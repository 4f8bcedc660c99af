#pragma once

// Every operation of the engine, one row each, grouped by engine module: the one list from which
// the module interfaces, LumenLibApiImpl and the tests' MockEngine declare their members. A row is
//
//   OPERATION((result type), member name, (parameters))
//
// with the result type in parentheses, so that it may hold commas. A module's list is expanded
// with an OPERATION that makes one member of a row; the types it names come from the module's
// header, which the expanding file includes.

// clang-format off
#define GLOWMERE_LOGGING_OPERATIONS(OPERATION)                                                               \
  OPERATION((QString), qxrootApiLoggingQxbInternalLoggingMaxLevel, ())                                       \
  OPERATION((LumenStream<QxbLogRecord>), qxrootApiLoggingQxbInternalInitLogger, (const QString& maxLevel))   \
  OPERATION((bool), qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput, ())

#define GLOWMERE_INITIALIZE_OPERATIONS(OPERATION)                                                            \
  OPERATION((QCoro::Task<void>), qxrootApiInitializeInitializeEngine, ())                                    \
  OPERATION((QCoro::Task<void>), qxrootApiInitializeShutdownEngine, ())

#define GLOWMERE_ENGINE_STATUS_OPERATIONS(OPERATION)                                                         \
  OPERATION((QCoro::Task<EngineStatus>), qxrootApiEngineStatusGetEngineStatus, ())

#define GLOWMERE_APP_EVENTS_OPERATIONS(OPERATION)                                                            \
  OPERATION((LumenStream<AppEvent>), qxrootApiAppEventsCreateAppEventStream, ())

#define GLOWMERE_UI_OPERATIONS(OPERATION)                                                                    \
  OPERATION((QCoro::Task<UIConfig>), qxrootApiUiUiConfigRead, ())                                            \
  OPERATION((QCoro::Task<void>), qxrootApiUiUiConfigWrite, (const UIConfig& config))

#define GLOWMERE_ONBOARDING_OPERATIONS(OPERATION)                                                            \
  OPERATION((QCoro::Task<OnboardingState>), qxrootApiOnboardingReadOnboardingState, ())                      \
  OPERATION((QCoro::Task<void>), qxrootApiOnboardingWriteOnboardingState, (const OnboardingState& state))

#define GLOWMERE_APP_RELEASES_OPERATIONS(OPERATION)                                                          \
  OPERATION((QCoro::Task<bool>), qxrootApiAppReleasesIsNewRelease, ())                                       \
  OPERATION((QCoro::Task<QString>), qxrootApiAppReleasesGetLatestReleaseVersion, ())                         \
  OPERATION((QCoro::Task<QString>), qxrootApiAppReleasesGetNewReleaseNotes, ())                              \
  OPERATION((QCoro::Task<void>), qxrootApiAppReleasesAcknowledgeRelease, ())

#define GLOWMERE_EFFECT_OPERATIONS(OPERATION)                                                                \
  OPERATION((Effect), qxrootApiEffectEffectCreate, ())                                                       \
  OPERATION((QCoro::Task<std::vector<EffectItem>>), qxrootApiEffectEffectList, ())                           \
  OPERATION((QCoro::Task<Effect>), qxrootApiEffectEffectRead, (const QString& id))                           \
  OPERATION((QCoro::Task<void>), qxrootApiEffectEffectDeleteById, (const QString& id))                       \
  OPERATION((QCoro::Task<Effect>), qxrootApiEffectEffectReadFromFile, (const QString& fileName))             \
  OPERATION((QCoro::Task<void>), qxrootApiEffectEffectWrite, (const Effect& effect))                         \
  OPERATION((QCoro::Task<void>), qxrootApiEffectEffectWriteToFile,                                           \
            (const Effect& effect, const QString& fileName))                                                 \
  OPERATION((QCoro::Task<QString>), qxrootApiEffectEffectToJson, (const Effect& effect))                     \
  OPERATION((QCoro::Task<Effect>), qxrootApiEffectEffectEmbed, (const Effect& effect))                       \
  OPERATION((QString), qxrootApiEffectEffectGetDataDocumentation,                                            \
            (const Effect& effect, const EffectColorScheme& scheme))                                         \
  OPERATION((QCoro::Task<QString>), qxrootApiEffectEffectItemToJson, (const EffectItem& item))               \
  OPERATION((LumenStream<EffectError>), qxrootApiEffectCreateEffectErrorStream, ())                          \
  OPERATION((QCoro::Task<std::pair<std::int64_t, std::int64_t>>),                                            \
            qxrootApiEffectEffectUpdateEmbeddedInstances, (const Effect& effect))

#define GLOWMERE_FIXTURE_PREVIEW_OPERATIONS(OPERATION)                                                       \
  OPERATION((QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewSetColorScheme,                        \
            (FixturePreview& preview, const EffectColorScheme& scheme))                                      \
  OPERATION((QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewRunEffectMix,                          \
            (FixturePreview& preview, const EffectMix& mix))                                                 \
  OPERATION((QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewRunEffect,                             \
            (FixturePreview& preview, const Effect& effect))                                                 \
  OPERATION((LumenStream<LightData>), qxrootApiFixturePreviewFixturePreviewStream,                           \
            (FixturePreview& preview))                                                                       \
  OPERATION((QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewDelete, (FixturePreview& preview))     \
  OPERATION((QCoro::Task<std::shared_ptr<FixturePreview>>), qxrootApiFixturePreviewFixturePreviewCreate,     \
            (std::uint32_t lightCount))

#define GLOWMERE_EFFECT_COLOR_OPERATIONS(OPERATION)                                                          \
  OPERATION((QCoro::Task<EffectColor>), qxrootApiEffectColorEffectColorFromRgb,                              \
            (std::uint8_t red, std::uint8_t green, std::uint8_t blue))                                       \
  OPERATION((EffectColorScheme), qxrootApiEffectColorEffectColorSchemeCreate, ())                            \
  OPERATION((QCoro::Task<void>), qxrootApiEffectColorEffectColorSchemeWrite,                                 \
            (const EffectColorScheme& scheme))                                                               \
  OPERATION((QCoro::Task<void>), qxrootApiEffectColorEffectColorSchemeDelete,                                \
            (const EffectColorScheme& scheme))                                                               \
  OPERATION((RgbColor), qxrootApiEffectColorEffectColorSchemeGetColor,                                       \
            (const EffectColorScheme& scheme, const ColorReference& reference))                              \
  OPERATION((QCoro::Task<std::vector<EffectColorScheme>>), qxrootApiEffectColorEffectColorSchemeReadAll, ())

#define GLOWMERE_EFFECT_MIX_OPERATIONS(OPERATION)                                                            \
  OPERATION((EffectMix), qxrootApiEffectMixEffectMixCreate, ())                                              \
  OPERATION((QCoro::Task<void>), qxrootApiEffectMixEffectMixDeleteById, (const QString& id))                 \
  OPERATION((EffectMix), qxrootApiEffectMixEffectMixDuplicate, (const EffectMix& mix))                       \
  OPERATION((QCoro::Task<QString>), qxrootApiEffectMixEffectMixItemToJson, (const EffectMixItem& item))      \
  OPERATION((QCoro::Task<std::vector<EffectMixItem>>), qxrootApiEffectMixEffectMixList, ())                  \
  OPERATION((QCoro::Task<EffectMix>), qxrootApiEffectMixEffectMixRead, (const QString& id))                  \
  OPERATION((QCoro::Task<EffectMix>), qxrootApiEffectMixEffectMixReadFromFile, (const QString& path))        \
  OPERATION((QCoro::Task<QString>), qxrootApiEffectMixEffectMixToJson, (const EffectMix& mix))               \
  OPERATION((QCoro::Task<void>), qxrootApiEffectMixEffectMixWrite, (const EffectMix& mix))                   \
  OPERATION((QCoro::Task<void>), qxrootApiEffectMixEffectMixWriteToFile,                                     \
            (const EffectMix& mix, const QString& path))                                                     \
  OPERATION((QCoro::Task<Layer>), qxrootApiEffectMixLayerCreate, ())

#define GLOWMERE_TRANSFORM_OPERATIONS(OPERATION)                                                             \
  OPERATION((Curve), qxrootApiTransformCurveFromParameters, (const CurveParameters& parameters))             \
  OPERATION((QCoro::Task<std::vector<Sample>>), qxrootApiTransformCurveInterpolate,                          \
            (const Curve& curve, double start, double end, std::uint32_t sampleCount))                       \
  OPERATION((CurveType), qxrootApiTransformCurveParametersCurveType, (const CurveParameters& parameters))    \
  OPERATION((CurveParameters), qxrootApiTransformCurveParametersFromType, (CurveType type))                  \
  OPERATION((QCoro::Task<LayerTransform>), qxrootApiTransformLayerTransformCreate,                           \
            (const CurveParameters& curveParameters))

#define GLOWMERE_AUDIO_OPERATIONS(OPERATION)                                                                 \
  OPERATION((QCoro::Task<AudioConfig>), qxrootApiAudioAudioDevice, ())                                       \
  OPERATION((QCoro::Task<std::vector<AudioConfig>>), qxrootApiAudioAudioDeviceList, ())                      \
  OPERATION((QCoro::Task<void>), qxrootApiAudioSetAudioDevice, (const AudioConfig& device))                  \
  OPERATION((QCoro::Task<void>), qxrootApiAudioSetChannelEnabled,                                            \
            (std::uint32_t channelIndex, bool enabled))

#define GLOWMERE_AUDIO_LEVELS_OPERATIONS(OPERATION)                                                          \
  OPERATION((LumenStream<AudioLevels>), qxrootApiAudioLevelsCreateLevelsStream, ())

#define GLOWMERE_SIGNAL_DATA_OPERATIONS(OPERATION)                                                           \
  OPERATION((LumenStream<SignalData>), qxrootApiSignalDataCreateSignalStream, ())

#define GLOWMERE_SCENE_OPERATIONS(OPERATION)                                                                 \
  OPERATION((QCoro::Task<std::vector<SceneItem>>), qxrootApiSceneSceneList, ())                              \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneRead, (std::int64_t id))                                \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneCreate,                                                 \
            (const QString& name, const EffectColorScheme& colorScheme))                                     \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneActivateById, (std::int64_t id))                         \
  OPERATION((QCoro::Task<std::optional<std::int64_t>>), qxrootApiSceneSceneActiveSceneId, ())                \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneReorder, (const std::vector<std::int64_t>& ids))         \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneWrite, (const Scene& scene))                             \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneDelete, (const Scene& scene))                            \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneDuplicate, (const Scene& scene, const QString& name))   \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneAddFixture,                                             \
            (const Scene& scene, const QString& fixtureId))                                                  \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneRemoveFixture,                                          \
            (const Scene& scene, const QString& fixtureId))                                                  \
  OPERATION((QCoro::Task<Scene>), qxrootApiSceneSceneUpdateFixtureEffectMix,                                 \
            (const Scene& scene, const QString& fixtureId, const EffectMix& effectMix))                      \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneLoad, (const Scene& scene))                              \
  OPERATION((QCoro::Task<void>), qxrootApiSceneSceneRun, (const Scene& scene))

#define GLOWMERE_MIDI_OPERATIONS(OPERATION)                                                                  \
  OPERATION((LumenStream<MidiEvent>), qxrootApiMidiCreateMidiEventStream, ())                                \
  OPERATION((QCoro::Task<std::vector<MidiPortId>>), qxrootApiMidiMidiPortIdAvailable, ())                    \
  OPERATION((QCoro::Task<std::vector<MidiPortId>>), qxrootApiMidiMidiPortIdConnected, ())                    \
  OPERATION((QCoro::Task<void>), qxrootApiMidiMidiPortIdConnect, (const MidiPortId& port))                   \
  OPERATION((QCoro::Task<void>), qxrootApiMidiMidiPortIdDisconnect, (const MidiPortId& port))                \
  OPERATION((QCoro::Task<std::vector<MidiBinding>>), qxrootApiMidiMidiBindingList, ())                       \
  OPERATION((QCoro::Task<void>), qxrootApiMidiMidiBindingAdd, (const MidiBinding& binding))                  \
  OPERATION((QCoro::Task<void>), qxrootApiMidiMidiBindingRemove, (const MidiBinding& binding))               \
  OPERATION((QCoro::Task<std::optional<MidiBinding>>), qxrootApiMidiMidiBindingForEvent,                     \
            (const MidiEvent& event))

#define GLOWMERE_FIXTURE_OPERATIONS(OPERATION)                                                               \
  OPERATION((QCoro::Task<std::vector<Fixture>>), qxrootApiFixtureFixtureAll, ())                             \
  OPERATION((Fixture), qxrootApiFixtureFixtureCreate, (const QString& name))                                 \
  OPERATION((QCoro::Task<std::vector<SceneItem>>), qxrootApiFixtureFixtureDelete, (const Fixture& fixture))  \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureFixtureWrite, (const Fixture& fixture))                     \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureFixtureEnterEditMode, (const Fixture& fixture))             \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureFixtureExitEditMode, (const Fixture& fixture))

#define GLOWMERE_STRIP_FIXTURE_OPERATIONS(OPERATION)                                                         \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureNewFromFixture, (const Fixture& fixture))       \
  OPERATION((QString), qxrootApiStripFixtureStripFixtureId, (const StripFixture& strip))                     \
  OPERATION((std::vector<MappedDevice>), qxrootApiStripFixtureStripFixtureMappedDevices,                     \
            (const StripFixture& strip))                                                                     \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureAddDevice,                                      \
            (const StripFixture& strip, const FixtureDevice& device, std::uint64_t x, std::uint64_t width,   \
             bool reversed))                                                                                 \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureAdjustMappingSize,                              \
            (const StripFixture& strip, std::int64_t index, std::int64_t x, std::int64_t width,              \
             std::int64_t deviceLightCount))                                                                 \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureRemoveDevice,                                   \
            (const StripFixture& strip, std::int64_t index))                                                 \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureReorderDevices,                                 \
            (const StripFixture& strip, std::int64_t oldIndex, std::int64_t newIndex))                       \
  OPERATION((StripFixture), qxrootApiStripFixtureStripFixtureSetFlipped,                                     \
            (const StripFixture& strip, std::int64_t index, bool flipped))                                   \
  OPERATION((QCoro::Task<void>), qxrootApiStripFixtureStripFixtureWrite, (const StripFixture& strip))

#define GLOWMERE_FIXTURE_DEVICE_OPERATIONS(OPERATION)                                                        \
  OPERATION((QCoro::Task<std::vector<FixtureDevice>>), qxrootApiFixtureDeviceFixtureDeviceAll, ())           \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureDeviceFixtureDeviceAdd, (const FixtureDevice& device))      \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureDeviceFixtureDeviceDelete, (const FixtureDevice& device))   \
  OPERATION((FixtureAddress), qxrootApiFixtureDeviceFixtureDeviceNetworkAddress,                             \
            (const FixtureDevice& device))                                                                   \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness,                        \
            (const FixtureDevice& device, double maxBrightness))                                             \
  OPERATION((QCoro::Task<std::optional<FixtureDevice>>), qxrootApiFixtureDeviceFixtureDeviceRefreshConfig,   \
            (const FixtureDevice& device))

#define GLOWMERE_FIXTURE_DISCOVERY_OPERATIONS(OPERATION)                                                     \
  OPERATION((LumenStream<FixtureResult>), qxrootApiFixtureDiscoveryStartDiscovery, ())                       \
  OPERATION((QCoro::Task<void>), qxrootApiFixtureDiscoveryStopDiscovery, ())                                 \
  OPERATION((QCoro::Task<PairingResult>), qxrootApiFixtureDiscoveryFixtureResultPair,                        \
            (const FixtureResult& result))

#define GLOWMERE_ENGINE_OPERATIONS(OPERATION)                                                                \
  GLOWMERE_LOGGING_OPERATIONS(OPERATION)                                                                     \
  GLOWMERE_INITIALIZE_OPERATIONS(OPERATION)                                                                  \
  GLOWMERE_ENGINE_STATUS_OPERATIONS(OPERATION)                                                               \
  GLOWMERE_APP_EVENTS_OPERATIONS(OPERATION)                                                                  \
  GLOWMERE_UI_OPERATIONS(OPERATION)                                                                          \
  GLOWMERE_ONBOARDING_OPERATIONS(OPERATION)                                                                  \
  GLOWMERE_APP_RELEASES_OPERATIONS(OPERATION)                                                                \
  GLOWMERE_EFFECT_OPERATIONS(OPERATION)                                                                      \
  GLOWMERE_FIXTURE_PREVIEW_OPERATIONS(OPERATION)                                                             \
  GLOWMERE_EFFECT_COLOR_OPERATIONS(OPERATION)                                                                \
  GLOWMERE_EFFECT_MIX_OPERATIONS(OPERATION)                                                                  \
  GLOWMERE_TRANSFORM_OPERATIONS(OPERATION)                                                                   \
  GLOWMERE_AUDIO_OPERATIONS(OPERATION)                                                                       \
  GLOWMERE_AUDIO_LEVELS_OPERATIONS(OPERATION)                                                                \
  GLOWMERE_SIGNAL_DATA_OPERATIONS(OPERATION)                                                                 \
  GLOWMERE_SCENE_OPERATIONS(OPERATION)                                                                       \
  GLOWMERE_MIDI_OPERATIONS(OPERATION)                                                                        \
  GLOWMERE_FIXTURE_OPERATIONS(OPERATION)                                                                     \
  GLOWMERE_STRIP_FIXTURE_OPERATIONS(OPERATION)                                                               \
  GLOWMERE_FIXTURE_DEVICE_OPERATIONS(OPERATION)                                                              \
  GLOWMERE_FIXTURE_DISCOVERY_OPERATIONS(OPERATION)
// clang-format on

// A row's result type without its parentheses.
#define GLOWMERE_ENGINE_RESULT(...) __VA_ARGS__
// A row as a pure virtual member of its module's interface, and as the member that overrides it.
#define GLOWMERE_ENGINE_PURE_VIRTUAL(result, name, parameters) \
  virtual GLOWMERE_ENGINE_RESULT result name parameters = 0;
#define GLOWMERE_ENGINE_OVERRIDE(result, name, parameters) \
  GLOWMERE_ENGINE_RESULT result name parameters override;
