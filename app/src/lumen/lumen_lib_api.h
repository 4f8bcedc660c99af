#pragma once

#include "src/lumen/api/app_events_api.h"
#include "src/lumen/api/app_releases_api.h"
#include "src/lumen/api/audio_api.h"
#include "src/lumen/api/audio_levels_api.h"
#include "src/lumen/api/effect_api.h"
#include "src/lumen/api/effect_color_api.h"
#include "src/lumen/api/effect_mix_api.h"
#include "src/lumen/api/engine_status_api.h"
#include "src/lumen/api/fixture_api.h"
#include "src/lumen/api/fixture_device_api.h"
#include "src/lumen/api/fixture_discovery_api.h"
#include "src/lumen/api/fixture_preview_api.h"
#include "src/lumen/api/initialize_api.h"
#include "src/lumen/api/logging_api.h"
#include "src/lumen/api/midi_api.h"
#include "src/lumen/api/onboarding_api.h"
#include "src/lumen/api/scene_api.h"
#include "src/lumen/api/signal_data_api.h"
#include "src/lumen/api/strip_fixture_api.h"
#include "src/lumen/api/transform_api.h"
#include "src/lumen/api/ui_api.h"

namespace glowmere::engine {

// The abstract engine interface: one member per engine operation, composed of one interface per
// engine module. LumenLibApiImpl implements it over the loaded library; tests put a fake in its
// place.
class LumenLibApi : public LoggingApi,
                    public InitializeApi,
                    public EngineStatusApi,
                    public AppEventsApi,
                    public UiApi,
                    public OnboardingApi,
                    public AppReleasesApi,
                    public EffectApi,
                    public FixturePreviewApi,
                    public EffectColorApi,
                    public EffectMixApi,
                    public TransformApi,
                    public AudioApi,
                    public AudioLevelsApi,
                    public SignalDataApi,
                    public SceneApi,
                    public MidiApi,
                    public FixtureApi,
                    public StripFixtureApi,
                    public FixtureDeviceApi,
                    public FixtureDiscoveryApi {};

}  // namespace glowmere::engine
