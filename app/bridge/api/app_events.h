#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

#include "bridge/api/engine_status.h"
#include "bridge/engine_union.h"
#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"

// Module app_events: the engine's notices of changes the application did not ask for.
namespace glowmere::engine {

struct AppEvent_SceneChanged {
  std::int64_t field0;  // the id of the scene that is now active
  friend bool operator==(const AppEvent_SceneChanged&, const AppEvent_SceneChanged&) = default;
};

struct AppEvent_EngineStatusChanged {
  EngineStatus field0;  // the new status
  friend bool operator==(const AppEvent_EngineStatusChanged&, const AppEvent_EngineStatusChanged&) = default;
};

struct AppEvent_FixtureDeviceHealthChanged {
  QString field0;  // names the fixture device whose health changed
  friend bool operator==(const AppEvent_FixtureDeviceHealthChanged&,
                         const AppEvent_FixtureDeviceHealthChanged&) = default;
};

// One item of the app-event stream. An immutable value, equal by variant and fields.
class AppEvent : public EngineUnion<AppEvent_SceneChanged, AppEvent_EngineStatusChanged,
                                    AppEvent_FixtureDeviceHealthChanged> {
 public:
  using EngineUnion::EngineUnion;
  static AppEvent sceneChanged(std::int64_t field0) { return AppEvent(AppEvent_SceneChanged{field0}); }
  static AppEvent engineStatusChanged(EngineStatus field0) {
    return AppEvent(AppEvent_EngineStatusChanged{std::move(field0)});
  }
  static AppEvent fixtureDeviceHealthChanged(QString field0) {
    return AppEvent(AppEvent_FixtureDeviceHealthChanged{std::move(field0)});
  }

  // "AppEvent.sceneChanged(field0: 3)", "AppEvent.engineStatusChanged(field0: EngineStatus.running())",
  // "AppEvent.fixtureDeviceHealthChanged(field0: <text>)".
  QString toString() const;

  friend bool operator==(const AppEvent&, const AppEvent&) = default;
};

std::size_t qHash(const AppEvent& event, std::size_t seed = 0);

// Reply: [0, id], [1, status], [2, text]. A tag outside the table fails with "unreachable".
AppEvent dco_decode_app_event(const WireValue& raw);

// Opened once, by the app-event relay, after the engine was started.
LumenStream<AppEvent> createAppEventStream();

}  // namespace glowmere::engine
