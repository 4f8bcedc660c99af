#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

#include "src/lumen/api/fixture.h"

namespace glowmere::engine {

// The operations of the engine module `fixture`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class FixtureApi {
 public:
  virtual ~FixtureApi() = default;

  virtual QCoro::Task<std::vector<Fixture>> qxrootApiFixtureFixtureAll() = 0;
  virtual Fixture qxrootApiFixtureFixtureCreate(const QString& name) = 0;
  virtual QCoro::Task<std::vector<SceneItem>> qxrootApiFixtureFixtureDelete(const Fixture& fixture) = 0;
  virtual QCoro::Task<void> qxrootApiFixtureFixtureWrite(const Fixture& fixture) = 0;
  virtual QCoro::Task<void> qxrootApiFixtureFixtureEnterEditMode(const Fixture& fixture) = 0;
  virtual QCoro::Task<void> qxrootApiFixtureFixtureExitEditMode(const Fixture& fixture) = 0;
};

}  // namespace glowmere::engine
