#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "bridge/api/fixture_api.h"
#include "bridge/api/strip_fixture_api.h"
#include "pages/settings/fixture_devices_test_support.h"
#include "pages/settings/fixtures/fixtures_engine.h"

namespace glowmere::testing {

inline constexpr const char* kEnterEditMode = "fixture__fixture_enter_edit_mode";
inline constexpr const char* kExitEditMode = "fixture__fixture_exit_edit_mode";
inline constexpr const char* kFixtureAll = "fixture__fixture_all";
inline constexpr const char* kStripWrite = "strip_fixture__strip_fixture_write";

// The fixture module forwarded to the stand-in, noting each edit-mode call by the fixture's name
// ("enter A", "exit C") and how many of them were under way at once.
class FixtureEngineSpy : public engine::FixtureApi {
 public:
  explicit FixtureEngineSpy(std::function<engine::LumenLibApi&()> engine) : engine_(std::move(engine)) {}

  QStringList editModeCalls;
  int underWay = 0;
  int mostUnderWay = 0;

  QCoro::Task<std::vector<engine::Fixture>> qxrootApiFixtureFixtureAll() override;
  engine::Fixture qxrootApiFixtureFixtureCreate(const QString& name) override;
  QCoro::Task<std::vector<engine::SceneItem>> qxrootApiFixtureFixtureDelete(
      const engine::Fixture& fixture) override;
  QCoro::Task<void> qxrootApiFixtureFixtureWrite(const engine::Fixture& fixture) override;
  QCoro::Task<void> qxrootApiFixtureFixtureEnterEditMode(const engine::Fixture& fixture) override;
  QCoro::Task<void> qxrootApiFixtureFixtureExitEditMode(const engine::Fixture& fixture) override;

 private:
  QCoro::Task<void> editMode(QString call, QCoro::Task<void> engineCall);

  std::function<engine::LumenLibApi&()> engine_;
};

// The devices world of the Devices tab with fixtures stored straight into the engine.
class FixturesTest : public FixtureDevicesTest {
 protected:
  FixturesEngine fixturesEngine() {
    return {fixtureSpy_, api(), spy_, [this] { return clock_.timer(); }};
  }

  // A fixture stored under this name, mapped over the whole of each device in turn.
  engine::Fixture storeFixture(const QString& name, const std::vector<engine::FixtureDevice>& devices = {});
  std::vector<engine::Fixture> storedFixtures();
  // A device stored with this many lights.
  engine::FixtureDevice storeDevice(const QString& id, const QString& name, int lightCount,
                                    const QString& model = QStringLiteral("WLED strip"));

  FixtureEngineSpy fixtureSpy_{[this]() -> engine::LumenLibApi& { return api(); }};
};

}  // namespace glowmere::testing
