#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <vector>

#include "bridge/api/mapped_device.h"
#include "bridge/api/scene.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Records of the engine module `fixture`: a virtual light laid onto device lights.
namespace glowmere::engine {

struct Fixture {
  QString id;
  QString name;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // In mapping order.
  std::vector<MappedDevice> mappedDevices;

  bool operator==(const Fixture&) const = default;
  QString toString() const;

  // Every stored fixture with its mapping, in the engine's order.
  static QCoro::Task<std::vector<Fixture>> all();
  // A new, unstored fixture with a fresh id, this name and no devices; synchronous.
  static Fixture create(const QString& name);
  // The engine's delete: removes the stored fixture, from the scenes that use it as well.
  QCoro::Task<std::vector<SceneItem>> remove() const;
  QCoro::Task<void> write() const;
  QCoro::Task<void> enterEditMode() const;
  QCoro::Task<void> exitEditMode() const;
};

std::size_t qHash(const Fixture& fixture, std::size_t seed = 0);

Fixture dco_decode_fixture(const WireValue& raw);
std::vector<Fixture> dco_decode_list_fixture(const WireValue& raw);

void cst_api_fill_to_wire_fixture(LumenLibApiImplPlatform& platform, const Fixture& fixture,
                                  wire_cst_fixture& wire);
wire_cst_fixture* cst_encode_box_autoadd_fixture(LumenLibApiImplPlatform& platform, const Fixture& fixture);

}  // namespace glowmere::engine
