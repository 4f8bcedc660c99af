/*
 * Declares nothing when included: it is a table of macros plus the helpers that turn a row into
 * code. Each module's list applies a caller's nine-parameter macro to its rows, and one master
 * list strings the modules together. Interface, override and wrapper text come from the same
 * columns, so a changed result type or parameter list changes in all three at once. A public
 * wrapper finds the engine through LumenLib::instance().api() and calls the member named in its
 * row. The expanding file must already have the types in view, and must define or choose its row
 * macro first.
 */
#pragma once

// Every operation of the engine, one row each, grouped by engine module: the one list from which
// the module interfaces, LumenLibApiImpl and the tests' MockEngine declare their members, and from
// which the standard calls and the public wrappers are defined. A row is
//
//   OPERATION(shape, (result type), member name, (parameters), (arguments), entry, decoder, error,
//             wrapper)
//
// with the result type in parentheses, so that it may hold commas, and the arguments the
// parameters' names in order.
//   - shape: how LumenLibApiImpl calls the entry point (standard_operations.cpp defines the member):
//     (PORT_ONLY) the reply port alone; (SYNC_WITHOUT_ARGUMENTS) nothing, answered at once;
//     (TEXT) the port and the one text argument; (RECORD, encoder) the port and the one record,
//     boxed by the encoder; (SYNC_RECORD, encoder) the boxed record alone, answered at once;
//     (VALUES) the port and the arguments as they are; (SINK_STREAM, kEndStream or kSkip) the port
//     and the stream's sink, with what a failed item does to the stream; (OWN) a call of another
//     form, defined by hand in the module's <module>_api.cpp, its entry, decoder and error "-".
//   - entry: the entry point's name after "wire__qxroot__api__" (lumen_exports.def).
//   - decoder: the dco_decode_<type> of the result; error: decodeEngineError when the operation
//     declares the engine's error, {} when it declares none.
//   - wrapper: the public wrapper, a forward to LumenLib::instance().api(): (FREE, name) a routine
//     of the module; (STATIC, Record, name) a static member; (CONST, Record, name) and
//     (MEMBER, Record, name) a const and a non-const member that pass the record as the first
//     argument; (NONE) no wrapper. Its declaration stays in the module's header, beside the record.
// A module's list is expanded with an OPERATION that makes one member of a row; the types and
// functions it names come from the module's header, which the expanding file includes.

// clang-format off
#define GLOWMERE_LOGGING_OPERATIONS(OPERATION)                                                               \
  OPERATION((SYNC_WITHOUT_ARGUMENTS), (QString), qxrootApiLoggingQxbInternalLoggingMaxLevel, (), (),         \
            logging__qxb_internal_logging_max_level, dco_decode_String, {}, (NONE))                          \
  OPERATION((OWN), (LumenStream<QxbLogRecord>), qxrootApiLoggingQxbInternalInitLogger,                       \
            (const QString& maxLevel), (maxLevel), -, -, -, (NONE))                                          \
  OPERATION((SYNC_WITHOUT_ARGUMENTS), (bool), qxrootApiLoggingQxbInternalLoggingSetupQxhLoggingOutput, (),   \
            (), logging__qxb_internal_logging_setup_qxh_logging_output, dco_decode_bool, {}, (NONE))

// Both rows send only the reply port, yet they differ in the error column: starting up declares
// the engine's error, shutting down declares none. Through the wrapper macro the first row becomes
// QCoro::Task<void> initializeEngine () { return
// LumenLib::instance().api().qxrootApiInitializeInitializeEngine (); }. A Task<void> goes with
// dco_decode_unit, because the reply still has to be decoded although it carries no value.
#define GLOWMERE_INITIALIZE_OPERATIONS(OPERATION)                                                            \
  OPERATION((PORT_ONLY), (QCoro::Task<void>), qxrootApiInitializeInitializeEngine, (), (),                   \
            initialize__initialize_engine, dco_decode_unit, decodeEngineError, (FREE, initializeEngine))     \
  OPERATION((PORT_ONLY), (QCoro::Task<void>), qxrootApiInitializeShutdownEngine, (), (),                     \
            initialize__shutdown_engine, dco_decode_unit, {}, (FREE, shutdownEngine))

// The simplest kind of row, useful as a pattern: no parameters, one decoded result, no declared
// error. As a pure virtual it reads virtual QCoro::Task<EngineStatus>
// qxrootApiEngineStatusGetEngineStatus () = 0;. The empty pairs of parentheses must stay in a row
// without parameters, since the helpers paste them in as the parameter list and as the call's
// argument list.
#define GLOWMERE_ENGINE_STATUS_OPERATIONS(OPERATION)                                                         \
  OPERATION((PORT_ONLY), (QCoro::Task<EngineStatus>), qxrootApiEngineStatusGetEngineStatus, (), (),          \
            engine_status__get_engine_status, dco_decode_engine_status, {}, (FREE, getEngineStatus))

// With kEndStream a failed item finishes the stream, in contrast to the kSkip rows for audio
// levels and signal data, so a listener that wants further events after a failure has to create a
// new stream. The result is a LumenStream handed back directly and not a task that yields one, so
// there is nothing to await before listening.
#define GLOWMERE_APP_EVENTS_OPERATIONS(OPERATION)                                                            \
  OPERATION((SINK_STREAM, kEndStream), (LumenStream<AppEvent>), qxrootApiAppEventsCreateAppEventStream, (),  \
            (), app_events__create_app_event_stream, dco_decode_app_event, decodeEngineError,                \
            (FREE, createAppEventStream))

// Reading is a static member because there is no record yet; writing is a const member of the
// record being saved. For the second row the wrapper drops the only parameter and passes the
// object itself, giving UIConfig::write () const with the call qxrootApiUiUiConfigWrite (*this ).
// That row is OWN, so the table supplies its declarations and wrapper but not its definition, and
// a change to its parameters must be carried over to the definition by hand.
#define GLOWMERE_UI_OPERATIONS(OPERATION)                                                                    \
  OPERATION((PORT_ONLY), (QCoro::Task<UIConfig>), qxrootApiUiUiConfigRead, (), (), ui__ui_config_read,       \
            dco_decode_ui_config, {}, (STATIC, UIConfig, read))                                              \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiUiUiConfigWrite, (const UIConfig& config), (config), -, -,  \
            -, (CONST, UIConfig, write))

// The state is passed as an ordinary argument here: both wrappers are FREE, so the parameter list
// is kept whole and the caller writes writeOnboardingState(state), not state.write(). Only the
// write declares the engine's error. The encoder in the shape column has to be the one for the
// parameter's type, because it boxes exactly that record.
#define GLOWMERE_ONBOARDING_OPERATIONS(OPERATION)                                                            \
  OPERATION((PORT_ONLY), (QCoro::Task<OnboardingState>), qxrootApiOnboardingReadOnboardingState, (), (),     \
            onboarding__read_onboarding_state, dco_decode_onboarding_state, {}, (FREE, readOnboardingState)) \
  OPERATION((RECORD, cst_encode_box_autoadd_onboarding_state), (QCoro::Task<void>),                          \
            qxrootApiOnboardingWriteOnboardingState, (const OnboardingState& state), (state),                \
            onboarding__write_onboarding_state, dco_decode_unit, decodeEngineError,                          \
            (FREE, writeOnboardingState))

// Every row here sends the port alone and declares the engine's error, so these differ only in
// name, entry and decoded type. The list is one logical line held together by the trailing
// backslashes: a row added without one ends the macro early. A double-slash comment between rows
// would swallow everything after it, because lines are joined before comments are removed.
#define GLOWMERE_APP_RELEASES_OPERATIONS(OPERATION)                                                          \
  OPERATION((PORT_ONLY), (QCoro::Task<bool>), qxrootApiAppReleasesIsNewRelease, (), (),                      \
            app_releases__is_new_release, dco_decode_bool, decodeEngineError, (FREE, isNewRelease))          \
  OPERATION((PORT_ONLY), (QCoro::Task<QString>), qxrootApiAppReleasesGetLatestReleaseVersion, (), (),        \
            app_releases__get_latest_release_version, dco_decode_String, decodeEngineError,                  \
            (FREE, getLatestReleaseVersion))                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<QString>), qxrootApiAppReleasesGetNewReleaseNotes, (), (),             \
            app_releases__get_new_release_notes, dco_decode_String, decodeEngineError,                       \
            (FREE, getNewReleaseNotes))                                                                      \
  OPERATION((PORT_ONLY), (QCoro::Task<void>), qxrootApiAppReleasesAcknowledgeRelease, (), (),                \
            app_releases__acknowledge_release, dco_decode_unit, decodeEngineError,                           \
            (FREE, acknowledgeRelease))

// Rows whose first parameter is the effect become const members, and the others become static
// members or free routines. The result of updateEmbeddedInstances shows why results stand in
// parentheses: angle brackets do not protect a comma, so the pair of two integers would split into
// two columns and the row would have ten. A record with a further argument, as in writeToFile,
// fits no single-record shape and is OWN; its wrapper is Effect::writeToFile (const QString&
// fileName) const, calling with (*this , fileName).
#define GLOWMERE_EFFECT_OPERATIONS(OPERATION)                                                                \
  OPERATION((SYNC_WITHOUT_ARGUMENTS), (Effect), qxrootApiEffectEffectCreate, (), (), effect__effect_create,  \
            dco_decode_effect, {}, (STATIC, Effect, create))                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<EffectItem>>), qxrootApiEffectEffectList, (), (),          \
            effect__effect_list, dco_decode_list_effect_item, decodeEngineError, (STATIC, Effect, list))     \
  OPERATION((TEXT), (QCoro::Task<Effect>), qxrootApiEffectEffectRead, (const QString& id), (id),             \
            effect__effect_read, dco_decode_effect, decodeEngineError, (STATIC, Effect, read))               \
  OPERATION((TEXT), (QCoro::Task<void>), qxrootApiEffectEffectDeleteById, (const QString& id), (id),         \
            effect__effect_delete_by_id, dco_decode_unit, decodeEngineError, (STATIC, Effect, deleteById))   \
  OPERATION((TEXT), (QCoro::Task<Effect>), qxrootApiEffectEffectReadFromFile, (const QString& fileName),     \
            (fileName), effect__effect_read_from_file, dco_decode_effect, decodeEngineError,                 \
            (STATIC, Effect, readFromFile))                                                                  \
  OPERATION((RECORD, cst_encode_box_autoadd_effect), (QCoro::Task<void>), qxrootApiEffectEffectWrite,        \
            (const Effect& effect), (effect), effect__effect_write, dco_decode_unit, decodeEngineError,      \
            (CONST, Effect, write))                                                                          \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiEffectEffectWriteToFile,                                    \
            (const Effect& effect, const QString& fileName), (effect, fileName), -, -, -,                    \
            (CONST, Effect, writeToFile))                                                                    \
  OPERATION((RECORD, cst_encode_box_autoadd_effect), (QCoro::Task<QString>), qxrootApiEffectEffectToJson,    \
            (const Effect& effect), (effect), effect__effect_to_json, dco_decode_String, decodeEngineError,  \
            (CONST, Effect, toJson))                                                                         \
  OPERATION((RECORD, cst_encode_box_autoadd_effect), (QCoro::Task<Effect>), qxrootApiEffectEffectEmbed,      \
            (const Effect& effect), (effect), effect__effect_embed, dco_decode_effect, {},                   \
            (CONST, Effect, embed))                                                                          \
  OPERATION((OWN), (QString), qxrootApiEffectEffectGetDataDocumentation,                                     \
            (const Effect& effect, const EffectColorScheme& scheme), (effect, scheme), -, -, -,              \
            (CONST, Effect, getDataDocumentation))                                                           \
  OPERATION((OWN), (QCoro::Task<QString>), qxrootApiEffectEffectItemToJson, (const EffectItem& item),        \
            (item), -, -, -, (CONST, EffectItem, toJson))                                                    \
  OPERATION((SINK_STREAM, kEndStream), (LumenStream<EffectError>), qxrootApiEffectCreateEffectErrorStream,   \
            (), (), effect__create_effect_error_stream, dco_decode_effect_error, decodeEngineError,          \
            (FREE, createEffectErrorStream))                                                                 \
  OPERATION((RECORD, cst_encode_box_autoadd_effect), (QCoro::Task<std::pair<std::int64_t, std::int64_t>>),   \
            qxrootApiEffectEffectUpdateEmbeddedInstances, (const Effect& effect), (effect),                  \
            effect__effect_update_embedded_instances, dco_decode_record_i_64_i_64, decodeEngineError,        \
            (CONST, Effect, updateEmbeddedInstances))

// Every row is OWN, so each member here is defined by hand and only its declarations and wrapper
// come from the table. The operations on an existing preview take it by non-const reference and
// therefore use MEMBER: a const wrapper would pass a const object, which cannot bind to
// FixturePreview&, and would not compile. Creation returns a shared pointer, so the caller holds a
// share in the preview's ownership instead of a copied record. The public name is remove because
// delete is a keyword.
#define GLOWMERE_FIXTURE_PREVIEW_OPERATIONS(OPERATION)                                                       \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewSetColorScheme,                 \
            (FixturePreview& preview, const EffectColorScheme& scheme), (preview, scheme), -, -, -,          \
            (MEMBER, FixturePreview, setColorScheme))                                                        \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewRunEffectMix,                   \
            (FixturePreview& preview, const EffectMix& mix), (preview, mix), -, -, -,                        \
            (MEMBER, FixturePreview, runEffectMix))                                                          \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewRunEffect,                      \
            (FixturePreview& preview, const Effect& effect), (preview, effect), -, -, -,                     \
            (MEMBER, FixturePreview, runEffect))                                                             \
  OPERATION((OWN), (LumenStream<LightData>), qxrootApiFixturePreviewFixturePreviewStream,                    \
            (FixturePreview& preview), (preview), -, -, -, (MEMBER, FixturePreview, stream))                 \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiFixturePreviewFixturePreviewDelete,                         \
            (FixturePreview& preview), (preview), -, -, -, (MEMBER, FixturePreview, remove))                 \
  OPERATION((OWN), (QCoro::Task<std::shared_ptr<FixturePreview>>),                                           \
            qxrootApiFixturePreviewFixturePreviewCreate, (std::uint32_t lightCount), (lightCount), -, -, -,  \
            (STATIC, FixturePreview, create))

// Creating a scheme and looking up a colour answer at once with a plain value; the other rows
// return tasks, including fromRgb, which must be awaited although it takes only three numbers.
// Those numbers are eight bits wide, so a caller's int is narrowed before the call: 256 arrives as
// 0. The trailing underscore in delete_ avoids the keyword. getColor is const on the scheme and
// keeps only the reference as its parameter.
#define GLOWMERE_EFFECT_COLOR_OPERATIONS(OPERATION)                                                          \
  OPERATION((OWN), (QCoro::Task<EffectColor>), qxrootApiEffectColorEffectColorFromRgb,                       \
            (std::uint8_t red, std::uint8_t green, std::uint8_t blue), (red, green, blue), -, -, -,          \
            (STATIC, EffectColor, fromRgb))                                                                  \
  OPERATION((SYNC_WITHOUT_ARGUMENTS), (EffectColorScheme), qxrootApiEffectColorEffectColorSchemeCreate, (),  \
            (), effect_color__effect_color_scheme_create, dco_decode_effect_color_scheme, {},                \
            (STATIC, EffectColorScheme, create))                                                             \
  OPERATION((RECORD, cst_encode_box_autoadd_effect_color_scheme), (QCoro::Task<void>),                       \
            qxrootApiEffectColorEffectColorSchemeWrite, (const EffectColorScheme& scheme), (scheme),         \
            effect_color__effect_color_scheme_write, dco_decode_unit, decodeEngineError,                     \
            (CONST, EffectColorScheme, write))                                                               \
  OPERATION((RECORD, cst_encode_box_autoadd_effect_color_scheme), (QCoro::Task<void>),                       \
            qxrootApiEffectColorEffectColorSchemeDelete, (const EffectColorScheme& scheme), (scheme),        \
            effect_color__effect_color_scheme_delete, dco_decode_unit, decodeEngineError,                    \
            (CONST, EffectColorScheme, delete_))                                                             \
  OPERATION((OWN), (RgbColor), qxrootApiEffectColorEffectColorSchemeGetColor,                                \
            (const EffectColorScheme& scheme, const ColorReference& reference), (scheme, reference), -, -,   \
            -, (CONST, EffectColorScheme, getColor))                                                         \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<EffectColorScheme>>),                                      \
            qxrootApiEffectColorEffectColorSchemeReadAll, (), (),                                            \
            effect_color__effect_color_scheme_read_all, dco_decode_list_effect_color_scheme,                 \
            decodeEngineError, (STATIC, EffectColorScheme, readAll))

// Two rows look alike but behave differently: creating a mix answers at once, creating a layer
// returns a task. Duplicating also answers at once and still declares the engine's error, so there
// is no task to carry a failure and the caller meets it at the call itself. The two toJson
// wrappers belong to different records, EffectMix and EffectMixItem, and each row names the
// encoder of its own record; swapping them would box the wrong type.
#define GLOWMERE_EFFECT_MIX_OPERATIONS(OPERATION)                                                            \
  OPERATION((SYNC_WITHOUT_ARGUMENTS), (EffectMix), qxrootApiEffectMixEffectMixCreate, (), (),                \
            effect_mix__effect_mix_create, dco_decode_effect_mix, {}, (STATIC, EffectMix, create))           \
  OPERATION((TEXT), (QCoro::Task<void>), qxrootApiEffectMixEffectMixDeleteById, (const QString& id), (id),   \
            effect_mix__effect_mix_delete_by_id, dco_decode_unit, decodeEngineError,                         \
            (STATIC, EffectMix, deleteById))                                                                 \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_effect_mix), (EffectMix),                                   \
            qxrootApiEffectMixEffectMixDuplicate, (const EffectMix& mix), (mix),                             \
            effect_mix__effect_mix_duplicate, dco_decode_effect_mix, decodeEngineError,                      \
            (CONST, EffectMix, duplicate))                                                                   \
  OPERATION((RECORD, cst_encode_box_autoadd_effect_mix_item), (QCoro::Task<QString>),                        \
            qxrootApiEffectMixEffectMixItemToJson, (const EffectMixItem& item), (item),                      \
            effect_mix__effect_mix_item_to_json, dco_decode_String, decodeEngineError,                       \
            (CONST, EffectMixItem, toJson))                                                                  \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<EffectMixItem>>), qxrootApiEffectMixEffectMixList, (), (), \
            effect_mix__effect_mix_list, dco_decode_list_effect_mix_item, decodeEngineError,                 \
            (STATIC, EffectMix, list))                                                                       \
  OPERATION((TEXT), (QCoro::Task<EffectMix>), qxrootApiEffectMixEffectMixRead, (const QString& id), (id),    \
            effect_mix__effect_mix_read, dco_decode_effect_mix, decodeEngineError,                           \
            (STATIC, EffectMix, read))                                                                       \
  OPERATION((TEXT), (QCoro::Task<EffectMix>), qxrootApiEffectMixEffectMixReadFromFile,                       \
            (const QString& path), (path), effect_mix__effect_mix_read_from_file, dco_decode_effect_mix,     \
            decodeEngineError, (STATIC, EffectMix, readFromFile))                                            \
  OPERATION((RECORD, cst_encode_box_autoadd_effect_mix), (QCoro::Task<QString>),                             \
            qxrootApiEffectMixEffectMixToJson, (const EffectMix& mix), (mix),                                \
            effect_mix__effect_mix_to_json, dco_decode_String, decodeEngineError,                            \
            (CONST, EffectMix, toJson))                                                                      \
  OPERATION((RECORD, cst_encode_box_autoadd_effect_mix), (QCoro::Task<void>),                                \
            qxrootApiEffectMixEffectMixWrite, (const EffectMix& mix), (mix), effect_mix__effect_mix_write,   \
            dco_decode_unit, decodeEngineError, (CONST, EffectMix, write))                                   \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiEffectMixEffectMixWriteToFile,                              \
            (const EffectMix& mix, const QString& path), (mix, path), -, -, -,                               \
            (CONST, EffectMix, writeToFile))                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<Layer>), qxrootApiEffectMixLayerCreate, (), (),                        \
            effect_mix__layer_create, dco_decode_layer, {}, (STATIC, Layer, create))

// A wrapper can be static even though its operation takes a record: fromParameters belongs to
// Curve but receives CurveParameters, so there is no Curve object to pass as the first argument
// and the parameter list stays whole. By contrast curveType belongs to CurveParameters itself and
// is const. The interpolate wrapper keeps start, end and sampleCount and puts the curve in front.
// Its count is unsigned with 32 bits, so a caller's -1 would arrive as 4294967295.
#define GLOWMERE_TRANSFORM_OPERATIONS(OPERATION)                                                             \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_curve_parameters), (Curve),                                 \
            qxrootApiTransformCurveFromParameters, (const CurveParameters& parameters), (parameters),        \
            transform__curve_from_parameters, dco_decode_curve, {}, (STATIC, Curve, fromParameters))         \
  OPERATION((OWN), (QCoro::Task<std::vector<Sample>>), qxrootApiTransformCurveInterpolate,                   \
            (const Curve& curve, double start, double end, std::uint32_t sampleCount),                       \
            (curve, start, end, sampleCount), -, -, -, (CONST, Curve, interpolate))                          \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_curve_parameters), (CurveType),                             \
            qxrootApiTransformCurveParametersCurveType, (const CurveParameters& parameters), (parameters),   \
            transform__curve_parameters_curve_type, dco_decode_curve_type, {},                               \
            (CONST, CurveParameters, curveType))                                                             \
  OPERATION((OWN), (CurveParameters), qxrootApiTransformCurveParametersFromType, (CurveType type), (type),   \
            -, -, -, (STATIC, CurveParameters, fromType))                                                    \
  OPERATION((RECORD, cst_encode_box_autoadd_curve_parameters), (QCoro::Task<LayerTransform>),                \
            qxrootApiTransformLayerTransformCreate, (const CurveParameters& curveParameters),                \
            (curveParameters), transform__layer_transform_create, dco_decode_layer_transform, {},            \
            (STATIC, LayerTransform, create))

// setChannelEnabled uses VALUES because its two arguments are plain numbers that need no boxing
// and go to the entry point as they are, in the order of the arguments column. That order must
// match the parameters column: the member is declared from one and called from the other. Setting
// the device passes a whole AudioConfig and so needs an encoder. Every wrapper here is a free
// routine, so none belongs to AudioConfig.
#define GLOWMERE_AUDIO_OPERATIONS(OPERATION)                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<AudioConfig>), qxrootApiAudioAudioDevice, (), (), audio__audio_device, \
            dco_decode_audio_config, decodeEngineError, (FREE, audioDevice))                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<AudioConfig>>), qxrootApiAudioAudioDeviceList, (), (),     \
            audio__audio_device_list, dco_decode_list_audio_config, decodeEngineError,                       \
            (FREE, audioDeviceList))                                                                         \
  OPERATION((RECORD, cst_encode_box_autoadd_audio_config), (QCoro::Task<void>),                              \
            qxrootApiAudioSetAudioDevice, (const AudioConfig& device), (device), audio__set_audio_device,    \
            dco_decode_unit, decodeEngineError, (FREE, setAudioDevice))                                      \
  OPERATION((VALUES), (QCoro::Task<void>), qxrootApiAudioSetChannelEnabled,                                  \
            (std::uint32_t channelIndex, bool enabled), (channelIndex, enabled), audio__set_channel_enabled, \
            dco_decode_unit, decodeEngineError, (FREE, setChannelEnabled))

// The stream runs for the application's life: one failed item must not end it.
#define GLOWMERE_AUDIO_LEVELS_OPERATIONS(OPERATION)                                                          \
  OPERATION((SINK_STREAM, kSkip), (LumenStream<AudioLevels>), qxrootApiAudioLevelsCreateLevelsStream, (),    \
            (), audio_levels__create_levels_stream, dco_decode_audio_levels, decodeEngineError,              \
            (FREE, createLevelsStream))

// The stream runs for the application's life: one failed item must not end it.
#define GLOWMERE_SIGNAL_DATA_OPERATIONS(OPERATION)                                                           \
  OPERATION((SINK_STREAM, kSkip), (LumenStream<SignalData>), qxrootApiSignalDataCreateSignalStream, (), (),  \
            signal_data__create_signal_stream, dco_decode_signal_data, decodeEngineError,                    \
            (FREE, createSignalStream))

// Scenes are addressed in two ways: read and activateById take a 64-bit id by value, while write,
// delete_, load and run take the whole record. The calls that duplicate a scene, add or remove a
// fixture, or update a fixture's mix are const and answer with a Scene, so the caller must go on
// with the returned record; the one it called on is not changed by the wrapper. activeSceneId
// returns an optional, so the caller has to handle an answer without an id.
#define GLOWMERE_SCENE_OPERATIONS(OPERATION)                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<SceneItem>>), qxrootApiSceneSceneList, (), (),             \
            scene__scene_list, dco_decode_list_scene_item, decodeEngineError, (STATIC, Scene, list))         \
  OPERATION((VALUES), (QCoro::Task<Scene>), qxrootApiSceneSceneRead, (std::int64_t id), (id),                \
            scene__scene_read, dco_decode_scene, decodeEngineError, (STATIC, Scene, read))                   \
  OPERATION((OWN), (QCoro::Task<Scene>), qxrootApiSceneSceneCreate,                                          \
            (const QString& name, const EffectColorScheme& colorScheme), (name, colorScheme), -, -, -,       \
            (STATIC, Scene, create))                                                                         \
  OPERATION((VALUES), (QCoro::Task<void>), qxrootApiSceneSceneActivateById, (std::int64_t id), (id),         \
            scene__scene_activate_by_id, dco_decode_unit, decodeEngineError, (STATIC, Scene, activateById))  \
  OPERATION((PORT_ONLY), (QCoro::Task<std::optional<std::int64_t>>), qxrootApiSceneSceneActiveSceneId, (),   \
            (), scene__scene_active_scene_id, dco_decode_opt_box_autoadd_i_64, decodeEngineError,            \
            (STATIC, Scene, activeSceneId))                                                                  \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiSceneSceneReorder, (const std::vector<std::int64_t>& ids),  \
            (ids), -, -, -, (STATIC, Scene, reorder))                                                        \
  OPERATION((RECORD, cst_encode_box_autoadd_scene), (QCoro::Task<void>), qxrootApiSceneSceneWrite,           \
            (const Scene& scene), (scene), scene__scene_write, dco_decode_unit, decodeEngineError,           \
            (CONST, Scene, write))                                                                           \
  OPERATION((RECORD, cst_encode_box_autoadd_scene), (QCoro::Task<void>), qxrootApiSceneSceneDelete,          \
            (const Scene& scene), (scene), scene__scene_delete, dco_decode_unit, decodeEngineError,          \
            (CONST, Scene, delete_))                                                                         \
  OPERATION((OWN), (QCoro::Task<Scene>), qxrootApiSceneSceneDuplicate,                                       \
            (const Scene& scene, const QString& name), (scene, name), -, -, -, (CONST, Scene, duplicate))    \
  OPERATION((OWN), (QCoro::Task<Scene>), qxrootApiSceneSceneAddFixture,                                      \
            (const Scene& scene, const QString& fixtureId), (scene, fixtureId), -, -, -,                     \
            (CONST, Scene, addFixture))                                                                      \
  OPERATION((OWN), (QCoro::Task<Scene>), qxrootApiSceneSceneRemoveFixture,                                   \
            (const Scene& scene, const QString& fixtureId), (scene, fixtureId), -, -, -,                     \
            (CONST, Scene, removeFixture))                                                                   \
  OPERATION((OWN), (QCoro::Task<Scene>), qxrootApiSceneSceneUpdateFixtureEffectMix,                          \
            (const Scene& scene, const QString& fixtureId, const EffectMix& effectMix),                      \
            (scene, fixtureId, effectMix), -, -, -, (CONST, Scene, updateFixtureEffectMix))                  \
  OPERATION((RECORD, cst_encode_box_autoadd_scene), (QCoro::Task<void>), qxrootApiSceneSceneLoad,            \
            (const Scene& scene), (scene), scene__scene_load, dco_decode_unit, decodeEngineError,            \
            (CONST, Scene, load))                                                                            \
  OPERATION((RECORD, cst_encode_box_autoadd_scene), (QCoro::Task<void>), qxrootApiSceneSceneRun,             \
            (const Scene& scene), (scene), scene__scene_run, dco_decode_unit, decodeEngineError,             \
            (CONST, Scene, run))

// forEvent is a static member of MidiBinding but is asked with a MidiEvent, so its encoder is the
// event's and its decoder the binding's; the optional result must be tested before use. The
// connect and disconnect rows are const members of the port id, so they change nothing in that
// record, and the connected list has to be asked for again to see the effect. The event stream
// ends at a failed item, as kEndStream says.
#define GLOWMERE_MIDI_OPERATIONS(OPERATION)                                                                  \
  OPERATION((SINK_STREAM, kEndStream), (LumenStream<MidiEvent>), qxrootApiMidiCreateMidiEventStream, (), (), \
            midi__create_midi_event_stream, dco_decode_midi_event, decodeEngineError,                        \
            (FREE, createMidiEventStream))                                                                   \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<MidiPortId>>), qxrootApiMidiMidiPortIdAvailable, (), (),   \
            midi__midi_port_id_available, dco_decode_list_midi_port_id, decodeEngineError,                   \
            (STATIC, MidiPortId, available))                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<MidiPortId>>), qxrootApiMidiMidiPortIdConnected, (), (),   \
            midi__midi_port_id_connected, dco_decode_list_midi_port_id, decodeEngineError,                   \
            (STATIC, MidiPortId, connected))                                                                 \
  OPERATION((RECORD, cst_encode_box_autoadd_midi_port_id), (QCoro::Task<void>),                              \
            qxrootApiMidiMidiPortIdConnect, (const MidiPortId& port), (port), midi__midi_port_id_connect,    \
            dco_decode_unit, decodeEngineError, (CONST, MidiPortId, connect))                                \
  OPERATION((RECORD, cst_encode_box_autoadd_midi_port_id), (QCoro::Task<void>),                              \
            qxrootApiMidiMidiPortIdDisconnect, (const MidiPortId& port), (port),                             \
            midi__midi_port_id_disconnect, dco_decode_unit, decodeEngineError,                               \
            (CONST, MidiPortId, disconnect))                                                                 \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<MidiBinding>>), qxrootApiMidiMidiBindingList, (), (),      \
            midi__midi_binding_list, dco_decode_list_midi_binding, decodeEngineError,                        \
            (STATIC, MidiBinding, list))                                                                     \
  OPERATION((RECORD, cst_encode_box_autoadd_midi_binding), (QCoro::Task<void>), qxrootApiMidiMidiBindingAdd, \
            (const MidiBinding& binding), (binding), midi__midi_binding_add, dco_decode_unit,                \
            decodeEngineError, (CONST, MidiBinding, add))                                                    \
  OPERATION((RECORD, cst_encode_box_autoadd_midi_binding), (QCoro::Task<void>),                              \
            qxrootApiMidiMidiBindingRemove, (const MidiBinding& binding), (binding),                         \
            midi__midi_binding_remove, dco_decode_unit, decodeEngineError, (CONST, MidiBinding, remove))     \
  OPERATION((RECORD, cst_encode_box_autoadd_midi_event), (QCoro::Task<std::optional<MidiBinding>>),          \
            qxrootApiMidiMidiBindingForEvent, (const MidiEvent& event), (event),                             \
            midi__midi_binding_for_event, dco_decode_opt_box_autoadd_midi_binding, decodeEngineError,        \
            (STATIC, MidiBinding, forEvent))

// Deleting a fixture is not a plain void call: it answers with a list of SceneItem, which the
// wrapper, named remove because delete is a keyword, hands on to the caller. Creating one returns
// a Fixture at once, without a task, and is defined by hand. Entering and leaving edit mode are
// two separate calls, each with the fixture as its record; nothing in the table ties them
// together, so the caller has to pair them.
#define GLOWMERE_FIXTURE_OPERATIONS(OPERATION)                                                               \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<Fixture>>), qxrootApiFixtureFixtureAll, (), (),            \
            fixture__fixture_all, dco_decode_list_fixture, decodeEngineError, (STATIC, Fixture, all))        \
  OPERATION((OWN), (Fixture), qxrootApiFixtureFixtureCreate, (const QString& name), (name), -, -, -,         \
            (STATIC, Fixture, create))                                                                       \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture), (QCoro::Task<std::vector<SceneItem>>),                 \
            qxrootApiFixtureFixtureDelete, (const Fixture& fixture), (fixture), fixture__fixture_delete,     \
            dco_decode_list_scene_item, decodeEngineError, (CONST, Fixture, remove))                         \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture), (QCoro::Task<void>), qxrootApiFixtureFixtureWrite,     \
            (const Fixture& fixture), (fixture), fixture__fixture_write, dco_decode_unit, decodeEngineError, \
            (CONST, Fixture, write))                                                                         \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture), (QCoro::Task<void>),                                   \
            qxrootApiFixtureFixtureEnterEditMode, (const Fixture& fixture), (fixture),                       \
            fixture__fixture_enter_edit_mode, dco_decode_unit, decodeEngineError,                            \
            (CONST, Fixture, enterEditMode))                                                                 \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture), (QCoro::Task<void>),                                   \
            qxrootApiFixtureFixtureExitEditMode, (const Fixture& fixture), (fixture),                        \
            fixture__fixture_exit_edit_mode, dco_decode_unit, decodeEngineError,                             \
            (CONST, Fixture, exitEditMode))

// Apart from write, these rows answer at once. The editing calls are const and return a
// StripFixture, so a change is lost if the result is dropped: strip = strip.setFlipped(0, true)
// keeps it, the bare call does not. Only write returns a task and declares the engine's error.
// Even id and mappedDevices box the strip and ask the engine, so they cost more than reading a
// field. Mind the signs: addDevice takes x and width unsigned, so -1 would arrive as
// 18446744073709551615, while adjustMappingSize takes them signed.
#define GLOWMERE_STRIP_FIXTURE_OPERATIONS(OPERATION)                                                         \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_fixture), (StripFixture),                                   \
            qxrootApiStripFixtureStripFixtureNewFromFixture, (const Fixture& fixture), (fixture),            \
            strip_fixture__strip_fixture_new_from_fixture, dco_decode_strip_fixture, {},                     \
            (STATIC, StripFixture, newFromFixture))                                                          \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_strip_fixture), (QString),                                  \
            qxrootApiStripFixtureStripFixtureId, (const StripFixture& strip), (strip),                       \
            strip_fixture__strip_fixture_id, dco_decode_String, {}, (CONST, StripFixture, id))               \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_strip_fixture), (std::vector<MappedDevice>),                \
            qxrootApiStripFixtureStripFixtureMappedDevices, (const StripFixture& strip), (strip),            \
            strip_fixture__strip_fixture_mapped_devices, dco_decode_list_mapped_device, {},                  \
            (CONST, StripFixture, mappedDevices))                                                            \
  OPERATION((OWN), (StripFixture), qxrootApiStripFixtureStripFixtureAddDevice,                               \
            (const StripFixture& strip, const FixtureDevice& device, std::uint64_t x, std::uint64_t width, bool reversed),\
            (strip, device, x, width, reversed), -, -, -, (CONST, StripFixture, addDevice))                  \
  OPERATION((OWN), (StripFixture), qxrootApiStripFixtureStripFixtureAdjustMappingSize,                       \
            (const StripFixture& strip, std::int64_t index, std::int64_t x, std::int64_t width, std::int64_t deviceLightCount),\
            (strip, index, x, width, deviceLightCount), -, -, -, (CONST, StripFixture, adjustMappingSize))   \
  OPERATION((OWN), (StripFixture), qxrootApiStripFixtureStripFixtureRemoveDevice,                            \
            (const StripFixture& strip, std::int64_t index), (strip, index), -, -, -,                        \
            (CONST, StripFixture, removeDevice))                                                             \
  OPERATION((OWN), (StripFixture), qxrootApiStripFixtureStripFixtureReorderDevices,                          \
            (const StripFixture& strip, std::int64_t oldIndex, std::int64_t newIndex),                       \
            (strip, oldIndex, newIndex), -, -, -, (CONST, StripFixture, reorderDevices))                     \
  OPERATION((OWN), (StripFixture), qxrootApiStripFixtureStripFixtureSetFlipped,                              \
            (const StripFixture& strip, std::int64_t index, bool flipped), (strip, index, flipped), -, -, -, \
            (CONST, StripFixture, setFlipped))                                                               \
  OPERATION((RECORD, cst_encode_box_autoadd_strip_fixture), (QCoro::Task<void>),                             \
            qxrootApiStripFixtureStripFixtureWrite, (const StripFixture& strip), (strip),                    \
            strip_fixture__strip_fixture_write, dco_decode_unit, decodeEngineError,                          \
            (CONST, StripFixture, write))

// setMaxBrightness carries a number beside the device, which the RECORD shape has no place for, so
// it is OWN. Its wrapper keeps only maxBrightness as parameter and passes the device in front.
// refreshConfig answers with an optional device and is const: the fresh values are in the result,
// not in the record it was called on, and the caller must check that there is one. networkAddress
// is the one row here that answers without a task.
#define GLOWMERE_FIXTURE_DEVICE_OPERATIONS(OPERATION)                                                        \
  OPERATION((PORT_ONLY), (QCoro::Task<std::vector<FixtureDevice>>), qxrootApiFixtureDeviceFixtureDeviceAll,  \
            (), (), fixture_device__fixture_device_all, dco_decode_list_fixture_device, decodeEngineError,   \
            (STATIC, FixtureDevice, all))                                                                    \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture_device), (QCoro::Task<void>),                            \
            qxrootApiFixtureDeviceFixtureDeviceAdd, (const FixtureDevice& device), (device),                 \
            fixture_device__fixture_device_add, dco_decode_unit, decodeEngineError,                          \
            (CONST, FixtureDevice, add))                                                                     \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture_device), (QCoro::Task<void>),                            \
            qxrootApiFixtureDeviceFixtureDeviceDelete, (const FixtureDevice& device), (device),              \
            fixture_device__fixture_device_delete, dco_decode_unit, decodeEngineError,                       \
            (CONST, FixtureDevice, remove))                                                                  \
  OPERATION((SYNC_RECORD, cst_encode_box_autoadd_fixture_device), (FixtureAddress),                          \
            qxrootApiFixtureDeviceFixtureDeviceNetworkAddress, (const FixtureDevice& device), (device),      \
            fixture_device__fixture_device_network_address, dco_decode_fixture_address, {},                  \
            (CONST, FixtureDevice, networkAddress))                                                          \
  OPERATION((OWN), (QCoro::Task<void>), qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness,                 \
            (const FixtureDevice& device, double maxBrightness), (device, maxBrightness), -, -, -,           \
            (CONST, FixtureDevice, setMaxBrightness))                                                        \
  OPERATION((OWN), (QCoro::Task<std::optional<FixtureDevice>>),                                              \
            qxrootApiFixtureDeviceFixtureDeviceRefreshConfig, (const FixtureDevice& device), (device), -, -, \
            -, (CONST, FixtureDevice, refreshConfig))

// Starting gives back a stream at once, while stopping is a separate task that takes no argument,
// so it does not refer to a particular stream. A failed item ends the stream, because the row says
// kEndStream. Pairing is a const member of the result that was found. It declares no engine error,
// so the caller reads the outcome from the returned PairingResult.
#define GLOWMERE_FIXTURE_DISCOVERY_OPERATIONS(OPERATION)                                                     \
  OPERATION((SINK_STREAM, kEndStream), (LumenStream<FixtureResult>),                                         \
            qxrootApiFixtureDiscoveryStartDiscovery, (), (), fixture_discovery__start_discovery,             \
            dco_decode_fixture_result, decodeEngineError, (FREE, startDiscovery))                            \
  OPERATION((PORT_ONLY), (QCoro::Task<void>), qxrootApiFixtureDiscoveryStopDiscovery, (), (),                \
            fixture_discovery__stop_discovery, dco_decode_unit, decodeEngineError, (FREE, stopDiscovery))    \
  OPERATION((RECORD, cst_encode_box_autoadd_fixture_result), (QCoro::Task<PairingResult>),                   \
            qxrootApiFixtureDiscoveryFixtureResultPair, (const FixtureResult& result), (result),             \
            fixture_discovery__fixture_result_pair, dco_decode_pairing_result, {},                           \
            (CONST, FixtureResult, pair))

// The row macro's bare name is handed down to each module's list; it is not expanded on the way
// because no parenthesis follows it there. The order here is the order in which members are
// declared. A new module needs a line here as well as its own list, or a class built from this
// list would lack its members. Expanding it needs every module's types in view. A row macro must
// not use this list again itself, since a macro is not expanded inside its own expansion.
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

// A parenthesised column without its parentheses, and the first and second of its items.
#define GLOWMERE_ENGINE_UNWRAP(...) __VA_ARGS__
// Written beside a column, as in GLOWMERE_ENGINE_FIRST wrapper, with no parentheses of its own:
// once the column is filled in, its parentheses become those of the call. For (FREE,
// initializeEngine) that gives FREE. A column with a single item, such as (NONE) or (PORT_ONLY),
// also works, because C++20 lets the variable part be left out altogether.
#define GLOWMERE_ENGINE_FIRST(first, ...) first
// Needs at least two items, so it must not be applied to (NONE) or (PORT_ONLY). From (FREE,
// stopDiscovery) it takes stopDiscovery, the public name; from a shape such as (RECORD, encoder)
// it takes the encoder. In a member's wrapper column the second item is the record and not the
// name, which is why those go through GLOWMERE_ENGINE_RECORD_MEMBER.
#define GLOWMERE_ENGINE_SECOND(first, second, ...) second
// A parameter list without its first parameter; an argument list with the record in its place.
#define GLOWMERE_ENGINE_DROP_FIRST(first, ...) (__VA_ARGS__)
// The name in the first place is dropped because the member wrapper has no such parameter; the
// object stands for it. From (effect, fileName) comes (*this , fileName), and from (config) comes
// (*this ). __VA_OPT__ writes the comma only when more arguments follow; a fixed comma would leave
// (*this, ) for a record on its own, which does not compile.
#define GLOWMERE_ENGINE_THIS_FIRST(first, ...) (*this __VA_OPT__(, ) __VA_ARGS__)
// The macro `prefix` + the kind (first item) of a shape or wrapper column.
#define GLOWMERE_ENGINE_CONCAT(prefix, kind) prefix##kind
// The extra step is needed because ## does not expand its operands. Used directly,
// GLOWMERE_ENGINE_CONCAT would paste the prefix onto the word GLOWMERE_ENGINE_FIRST. Here the
// argument is expanded first, so GLOWMERE_ENGINE_FIRST (STATIC, Effect, read) has already become
// STATIC and the result is GLOWMERE_ENGINE_WRAPPER_STATIC. For the same reason the kind words must
// not be macros themselves where a list is expanded: their replacement would be pasted instead.
#define GLOWMERE_ENGINE_BY_KIND(prefix, kind) GLOWMERE_ENGINE_CONCAT(prefix, kind)

// A row as a pure virtual member of its module's interface, and as the member that overrides it.
#define GLOWMERE_ENGINE_PURE_VIRTUAL(shape, result, name, parameters, arguments, entry, decoder, error, \
                                     wrapper)                                                           \
  virtual GLOWMERE_ENGINE_UNWRAP result name parameters = 0;
// Used inside a class body, where the member takes the access in force at that point. The engine
// status row becomes QCoro::Task<EngineStatus> qxrootApiEngineStatusGetEngineStatus () override;.
// With override the compiler rejects a member that its base does not declare, so a class that
// expands a module's list must derive from that module's interface. The semicolon is part of the
// macro, which is why rows follow each other without a separator.
#define GLOWMERE_ENGINE_OVERRIDE(shape, result, name, parameters, arguments, entry, decoder, error, wrapper) \
  GLOWMERE_ENGINE_UNWRAP result name parameters override;

// A row's public wrapper, defined in the module's namespace; the expanding file includes
// bridge/lumen_lib.h.
#define GLOWMERE_ENGINE_WRAPPER(shape, result, name, parameters, arguments, entry, decoder, error, wrapper) \
  GLOWMERE_ENGINE_BY_KIND(GLOWMERE_ENGINE_WRAPPER_, GLOWMERE_ENGINE_FIRST wrapper)                          \
  (wrapper, result, name, parameters, arguments)
// Takes the same five arguments as the other kinds and leaves nothing, so the logging rows get no
// public function. It has to exist because the kind is pasted into a macro name for every row:
// without it the row would leave GLOWMERE_ENGINE_WRAPPER_NONE(...) behind as program text. A new
// kind likewise needs its own macro with this prefix.
#define GLOWMERE_ENGINE_WRAPPER_NONE(...)
// The parameters and arguments columns are used whole, with their own parentheses as those of the
// definition and of the call. The wrapper is no coroutine: it returns the task or stream it gets,
// without awaiting it, and reference parameters still refer to the caller's objects. The
// definition is not inline, so a module's wrappers must be expanded in one source file only; a
// second would define the same functions again and fail to link. The other wrapper kinds share
// both points.
#define GLOWMERE_ENGINE_WRAPPER_FREE(wrapper, result, name, parameters, arguments) \
  GLOWMERE_ENGINE_UNWRAP result GLOWMERE_ENGINE_SECOND wrapper parameters {        \
    return LumenLib::instance().api().name arguments;                              \
  }
// Differs from the free form only in the qualified name: the effect read row gives
// QCoro::Task<Effect> Effect::read (const QString& id), which calls qxrootApiEffectEffectRead
// (id). The word static cannot be repeated in a definition outside the class, so it has to stand
// in the record's own declaration. If it were left out there, this text would still compile, but
// as a member that needs an object.
#define GLOWMERE_ENGINE_WRAPPER_STATIC(wrapper, result, name, parameters, arguments) \
  GLOWMERE_ENGINE_UNWRAP result GLOWMERE_ENGINE_RECORD_MEMBER wrapper parameters {   \
    return LumenLib::instance().api().name arguments;                                \
  }
// The interpolate row becomes Curve::interpolate (double start, double end, std::uint32_t
// sampleCount) const, with the call qxrootApiTransformCurveInterpolate (*this , start, end,
// sampleCount). The operation's first parameter must therefore be a const reference to the record
// named in the wrapper column. The first parameter is cut off at the first comma, so its type must
// not hold one outside parentheses, or a piece of it would stay in the list. The operation gets
// the caller's object itself through the reference, not a copy made here.
#define GLOWMERE_ENGINE_WRAPPER_CONST(wrapper, result, name, parameters, arguments)              \
  GLOWMERE_ENGINE_UNWRAP result GLOWMERE_ENGINE_RECORD_MEMBER wrapper GLOWMERE_ENGINE_DROP_FIRST \
      parameters const {                                                                         \
    return LumenLib::instance().api().name GLOWMERE_ENGINE_THIS_FIRST arguments;                 \
  }
// The same text as the const form without the trailing const, so *this can bind to a non-const
// reference and the operation may change the object. The preview's delete row gives
// FixturePreview::remove (), calling with (*this ): dropping the only parameter leaves an empty
// list. The declaration in the class must be non-const too, or the definition matches no member.
// It cannot be called on a const preview.
#define GLOWMERE_ENGINE_WRAPPER_MEMBER(wrapper, result, name, parameters, arguments)             \
  GLOWMERE_ENGINE_UNWRAP result GLOWMERE_ENGINE_RECORD_MEMBER wrapper GLOWMERE_ENGINE_DROP_FIRST \
      parameters {                                                                               \
    return LumenLib::instance().api().name GLOWMERE_ENGINE_THIS_FIRST arguments;                 \
  }
// Turns (CONST, UIConfig, write) into UIConfig::write. The kind has done its work by choosing the
// wrapper macro and is ignored here. The macro takes exactly three items, so a member row that
// lacks its record or name stops the build in the preprocessor. The record is written unqualified,
// which is why the list must be expanded inside the namespace that declares it.
#define GLOWMERE_ENGINE_RECORD_MEMBER(kind, record, member) record::member
