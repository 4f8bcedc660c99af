#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <optional>

#include "bridge/api/fixture_device.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Records of the engine module `fixture_discovery`: devices found on the network and the outcome
// of pairing with one.
namespace glowmere::engine {

enum class FixtureType { nanoleaf, wled };
inline constexpr std::size_t kFixtureTypeCount = 2;

// "FixtureType.nanoleaf" or "FixtureType.wled".
QString toString(FixtureType type);
// What the user sees: "Nanoleaf" or "WLED".
QString displayName(FixtureType type);

struct FixtureAddress {
  // Carried unchanged.
  QString addressId;
  QString name;
  // Carried unchanged.
  QString hostText;
  QString ipAddress;
  std::uint16_t port = 0;

  bool operator==(const FixtureAddress&) const = default;
};

struct PairingResult;

struct FixtureResult {
  QString id;
  FixtureType type = FixtureType::nanoleaf;
  FixtureAddress address;

  bool operator==(const FixtureResult&) const = default;

  // Pairs with the found device: the paired device, or why pairing failed.
  QCoro::Task<PairingResult> pair() const;
};

// Why pairing failed: the device is not in pairing mode, or the pairing failed for a reason.
class PairingError {
 public:
  // Declared order: the union's tags 0 and 1.
  enum class Kind { notInPairingMode, pairingFailed };

  static PairingError notInPairingMode() { return PairingError(Kind::notInPairingMode, {}); }
  static PairingError pairingFailed(QString reason) {
    return PairingError(Kind::pairingFailed, std::move(reason));
  }

  Kind kind() const { return kind_; }
  // The field0 of pairingFailed.
  const QString& reason() const { return reason_; }
  QString toString() const;

  bool operator==(const PairingError&) const = default;

 private:
  PairingError(Kind kind, QString reason) : kind_(kind), reason_(std::move(reason)) {}
  Kind kind_;
  QString reason_;
};

// Exactly one of the two is present.
struct PairingResult {
  std::optional<FixtureDevice> device;
  std::optional<PairingError> error;

  bool operator==(const PairingResult&) const = default;
};

std::size_t qHash(const FixtureAddress& address, std::size_t seed = 0);
std::size_t qHash(const FixtureResult& result, std::size_t seed = 0);

FixtureType dco_decode_fixture_type(const WireValue& raw);
FixtureAddress dco_decode_fixture_address(const WireValue& raw);
FixtureResult dco_decode_fixture_result(const WireValue& raw);
PairingError dco_decode_pairing_error(const WireValue& raw);
PairingResult dco_decode_pairing_result(const WireValue& raw);

wire_cst_fixture_result* cst_encode_box_autoadd_fixture_result(LumenLibApiImplPlatform& platform,
                                                               const FixtureResult& result);

// Starts a search of the network; each device found arrives on the stream, returned at once.
LumenStream<FixtureResult> startDiscovery();
// Ends the search; harmless when none runs.
QCoro::Task<void> stopDiscovery();

}  // namespace glowmere::engine
