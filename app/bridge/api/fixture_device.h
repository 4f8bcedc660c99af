#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Records of the engine module `fixture_device`: a stored light device and its health.
namespace glowmere::engine {

struct FixtureAddress;

// A device's health: ok, unreachable (a reason), warning (a list of texts) or error (a reason).
// Made only through the factories, so the payload a variant does not have stays empty and two
// values are equal exactly when variant and payload are.
class FixtureHealth {
 public:
  // Declared order: the union's tags 0 to 3.
  enum class Kind { ok, unreachable, warning, error };

  static FixtureHealth ok() { return FixtureHealth(Kind::ok, {}, {}); }
  static FixtureHealth unreachable(QString reason) {
    return FixtureHealth(Kind::unreachable, std::move(reason), {});
  }
  static FixtureHealth warning(QStringList texts) {
    return FixtureHealth(Kind::warning, {}, std::move(texts));
  }
  static FixtureHealth error(QString reason) { return FixtureHealth(Kind::error, std::move(reason), {}); }

  Kind kind() const { return kind_; }
  // The field0 of unreachable and error.
  const QString& reason() const { return reason_; }
  // The field0 of warning.
  const QStringList& warnings() const { return warnings_; }
  QString toString() const;

  bool operator==(const FixtureHealth&) const = default;

 private:
  FixtureHealth(Kind kind, QString reason, QStringList warnings)
      : kind_(kind), reason_(std::move(reason)), warnings_(std::move(warnings)) {}
  Kind kind_;
  QString reason_;
  QStringList warnings_;
};

struct FixtureDevice {
  QString id;
  QString name;
  QString model;
  std::int32_t lightCount = 0;
  std::int32_t fps = 0;
  // 0 to 1; crosses the wire as a 32-bit float.
  double maxBrightness = 0.0;
  FixtureHealth health = FixtureHealth::ok();
  // Carried unchanged.
  QString detailText;

  bool operator==(const FixtureDevice&) const = default;

  // Every stored device once, in the engine's order.
  static QCoro::Task<std::vector<FixtureDevice>> all();
  // Stores a device that pairing returned.
  QCoro::Task<void> add() const;
  // The engine's delete: removes the stored device.
  QCoro::Task<void> remove() const;
  // Where the device answers, derived from this value alone; synchronous.
  FixtureAddress networkAddress() const;
  // The device as it is now, or none.
  QCoro::Task<std::optional<FixtureDevice>> refreshConfig() const;
  QCoro::Task<void> setMaxBrightness(double maxBrightness) const;
};

std::size_t qHash(const FixtureHealth& health, std::size_t seed = 0);
std::size_t qHash(const FixtureDevice& device, std::size_t seed = 0);

FixtureHealth dco_decode_fixture_health(const WireValue& raw);
FixtureDevice dco_decode_fixture_device(const WireValue& raw);
std::vector<FixtureDevice> dco_decode_list_fixture_device(const WireValue& raw);

void cst_api_fill_to_wire_fixture_device(LumenLibApiImplPlatform& platform, const FixtureDevice& device,
                                         wire_cst_fixture_device& wire);
wire_cst_fixture_device* cst_encode_box_autoadd_fixture_device(LumenLibApiImplPlatform& platform,
                                                               const FixtureDevice& device);

}  // namespace glowmere::engine
