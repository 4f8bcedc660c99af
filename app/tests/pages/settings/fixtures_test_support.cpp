/*
 * Passes a test's fixture calls on to the engine and puts fixtures and devices straight into its
 * stores. Both edit-mode calls go through one coroutine that notes the call and counts how many
 * overlap, while the other calls are forwarded untouched. The store helpers wait for each write
 * before they return, so a test can open a page right after them.
 */
#include "pages/settings/fixtures_test_support.h"

#include <algorithm>
#include <utility>

#include "bridge/api/strip_fixture.h"

namespace glowmere::testing {

QCoro::Task<std::vector<engine::Fixture>> FixtureEngineSpy::qxrootApiFixtureFixtureAll() {
  return engine_().qxrootApiFixtureFixtureAll();
}

engine::Fixture FixtureEngineSpy::qxrootApiFixtureFixtureCreate(const QString& name) {
  return engine_().qxrootApiFixtureFixtureCreate(name);
}

QCoro::Task<std::vector<engine::SceneItem>> FixtureEngineSpy::qxrootApiFixtureFixtureDelete(
    const engine::Fixture& fixture) {
  return engine_().qxrootApiFixtureFixtureDelete(fixture);
}

QCoro::Task<void> FixtureEngineSpy::qxrootApiFixtureFixtureWrite(const engine::Fixture& fixture) {
  return engine_().qxrootApiFixtureFixtureWrite(fixture);
}

QCoro::Task<void> FixtureEngineSpy::qxrootApiFixtureFixtureEnterEditMode(const engine::Fixture& fixture) {
  // The engine call is an argument, so it is made before editMode runs and notes it.
  return editMode(QStringLiteral("enter ") + fixture.name,
                  engine_().qxrootApiFixtureFixtureEnterEditMode(fixture));
}

QCoro::Task<void> FixtureEngineSpy::qxrootApiFixtureFixtureExitEditMode(const engine::Fixture& fixture) {
  return editMode(QStringLiteral("exit ") + fixture.name,
                  engine_().qxrootApiFixtureFixtureExitEditMode(fixture));
}

// Both parameters are taken by value because they must live in the coroutine's frame across the
// co_await.
QCoro::Task<void> FixtureEngineSpy::editMode(QString call, QCoro::Task<void> engineCall) {
  editModeCalls << call;
  // The peak is kept when the count falls again: if "exit C" starts while "enter A" is awaited,
  // underWay goes from 1 to 2 and mostUnderWay stays 2 after both end.
  mostUnderWay = std::max(mostUnderWay, ++underWay);
  try {
    co_await engineCall;
  } catch (...) {
    // A failed call has ended too; without this the count would stay one too high for the rest of
    // the test. The exception still reaches whoever awaits the call.
    --underWay;
    throw;
  }
  --underWay;
}

engine::Fixture FixturesTest::storeFixture(const QString& name,
                                           const std::vector<engine::FixtureDevice>& devices) {
  engine::StripFixture strip =
      api().qxrootApiStripFixtureStripFixtureNewFromFixture(api().qxrootApiFixtureFixtureCreate(name));
  // Each call returns the strip with one more device, so the result is fed into the next one. A
  // device of 30 lights goes in with 0 and 30.
  for (const engine::FixtureDevice& device : devices) {
    strip = api().qxrootApiStripFixtureStripFixtureAddDevice(
        strip, device, 0, static_cast<std::uint64_t>(device.lightCount), false);
  }
  EXPECT_TRUE(settled(api().qxrootApiStripFixtureStripFixtureWrite(strip)));
  return strip.fixture;
}

std::vector<engine::Fixture> FixturesTest::storedFixtures() {
  // When no value comes back the list is empty, the same as for a store without fixtures.
  return settled(api().qxrootApiFixtureFixtureAll()).value_or(std::vector<engine::Fixture>{});
}

engine::FixtureDevice FixturesTest::storeDevice(const QString& id, const QString& name, int lightCount,
                                                const QString& model) {
  const engine::FixtureDevice device{
      id, name, model, lightCount, 40, 1.0, engine::FixtureHealth::ok(), QStringLiteral("wled 10.0.0.7:80")};
  EXPECT_TRUE(settled(api().qxrootApiFixtureDeviceFixtureDeviceAdd(device)));
  return device;
}

}  // namespace glowmere::testing
