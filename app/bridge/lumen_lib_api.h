#pragma once

#include "bridge/api/app_events_api.h"
#include "bridge/api/app_releases_api.h"
#include "bridge/api/audio_api.h"
#include "bridge/api/audio_levels_api.h"
#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/engine_status_api.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/fixture_device_api.h"
#include "bridge/api/fixture_discovery_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/initialize_api.h"
#include "bridge/api/logging_api.h"
#include "bridge/api/midi_api.h"
#include "bridge/api/onboarding_api.h"
#include "bridge/api/scene_api.h"
#include "bridge/api/signal_data_api.h"
#include "bridge/api/strip_fixture_api.h"
#include "bridge/api/transform_api.h"
#include "bridge/api/ui_api.h"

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
