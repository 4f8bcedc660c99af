/*
 * Converts fixture devices and their health between C++ values and the engine's wire form, and
 * offers the operations on them. A member of FixtureDevice fetches the shared api and calls the
 * matching free function, which names the engine function and supplies the decoders for the reply.
 * Apart from listing, the operations send the whole device record and not just its id. Health is a
 * tagged choice whose tag numbers link the Kind enum, the decoder and the encoder, so these three
 * must change together.
 */
#include "src/lumen/api/fixture_device.h"

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/api/fixture_discovery.h"
#include "src/lumen/api/record_call.h"
#include "src/lumen/api/record_helpers.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

// The switch has no default, so a compiler with the matching warning enabled can report a kind
// added later. The error case breaks out to the last return, which also gives the function a
// result for every path.
QString FixtureHealth::toString() const {
  switch (kind_) {
    case Kind::ok:
      return QStringLiteral("FixtureHealth.ok()");
    case Kind::unreachable:
      return QStringLiteral("FixtureHealth.unreachable(field0: %1)").arg(reason_);
    case Kind::warning:
      return QStringLiteral("FixtureHealth.warning(field0: %1)").arg(bracketed(warnings_));
    case Kind::error:
      break;
  }
  return QStringLiteral("FixtureHealth.error(field0: %1)").arg(reason_);
}

// Reads the reason and the warnings whatever the kind, so both accessors must be callable even
// where the kind does not use them. The order of the warnings counts.
std::size_t qHash(const FixtureHealth& health, std::size_t seed) {
  return ::qHash(static_cast<int>(health.kind()), seed) ^ ::qHash(health.reason(), seed) ^
         qHashRange(health.warnings().begin(), health.warnings().end(), seed);
}

std::size_t qHash(const FixtureDevice& device, std::size_t seed) {
  return ::qHash(device.id, seed) ^ ::qHash(device.name, seed) ^ ::qHash(device.model, seed) ^
         ::qHash(device.lightCount, seed) ^ ::qHash(device.fps, seed) ^ ::qHash(device.maxBrightness, seed) ^
         qHash(device.health, seed) ^ ::qHash(device.detailText, seed);
}

FixtureHealth dco_decode_fixture_health(const WireValue& raw) {
  // Only a list is expected here, not a record of fixed length, because the payload depends on the
  // tag: tag 0 reads nothing more, tags 1 and 3 read a string from element 1, and tag 2 reads a
  // list of strings from it.
  const WireList& fields = expectList(raw);
  switch (unionTag(fields)) {
    case 0:
      return FixtureHealth::ok();
    case 1:
      return FixtureHealth::unreachable(dco_decode_String(elementAt(fields, 1)));
    case 2:
      return FixtureHealth::warning(dco_decode_list_String(elementAt(fields, 1)));
    case 3:
      return FixtureHealth::error(dco_decode_String(elementAt(fields, 1)));
    default:
      // This call must not return, since no value follows it and the function has to yield one.
      failUnreachable();
  }
}

// Element 6 is a nested tagged list with its own decoder; the other seven are plain strings and
// numbers. The initialisers follow the member order of FixtureDevice, so moving a member there
// means moving its field here.
FixtureDevice dco_decode_fixture_device(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 8);
  return FixtureDevice{dco_decode_String(fields[0]),         dco_decode_String(fields[1]),
                       dco_decode_String(fields[2]),         dco_decode_i_32(fields[3]),
                       dco_decode_i_32(fields[4]),           dco_decode_f_32(fields[5]),
                       dco_decode_fixture_health(fields[6]), dco_decode_String(fields[7])};
}

std::vector<FixtureDevice> dco_decode_list_fixture_device(const WireValue& raw) {
  return decodeList(raw, dco_decode_fixture_device);
}

void cst_api_fill_to_wire_fixture_device(LumenLibApiImplPlatform& platform, const FixtureDevice& device,
                                         wire_cst_fixture_device& wire) {
  wire.id = platform.cst_encode_String(device.id);
  wire.name = platform.cst_encode_String(device.name);
  wire.model = platform.cst_encode_String(device.model);
  wire.light_count = device.lightCount;
  wire.fps = device.fps;
  wire.max_brightness = LumenLibApiImplPlatform::cst_encode_f_32(device.maxBrightness);
  const FixtureHealth& health = device.health;
  // The enum value itself goes out as the tag. Kind therefore has to number ok, unreachable,
  // warning and error from 0 to 3, the numbers the decoder reads; a warning is sent as 2.
  wire.health.tag = static_cast<std::int32_t>(health.kind());
  // Only the payload that belongs to the tag is written. For ok there is none, so the kind part is
  // left as it was.
  switch (health.kind()) {
    case FixtureHealth::Kind::ok:
      break;
    case FixtureHealth::Kind::unreachable:
      wire.health.kind.Unreachable.field0 = platform.cst_encode_String(health.reason());
      break;
    case FixtureHealth::Kind::warning:
      wire.health.kind.Warning.field0 = platform.cst_encode_list_String(health.warnings());
      break;
    case FixtureHealth::Kind::error:
      wire.health.kind.Error.field0 = platform.cst_encode_String(health.reason());
      break;
  }
  wire.detail_text = platform.cst_encode_String(device.detailText);
}

// Boxes the device for calls that take a pointer to it. The lambda captures the platform because
// the strings inside the record are encoded through it too.
wire_cst_fixture_device* cst_encode_box_autoadd_fixture_device(LumenLibApiImplPlatform& platform,
                                                               const FixtureDevice& device) {
  return platform.encodeBox<wire_cst_fixture_device>(
      "cst_new_box_autoadd_fixture_device", device,
      [&platform](const FixtureDevice& value, wire_cst_fixture_device& box) {
        cst_api_fill_to_wire_fixture_device(platform, value, box);
      });
}

QCoro::Task<std::vector<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceAll(LumenLibApiImpl& api) {
  return callPortOnly<std::vector<FixtureDevice>>(api,
                                                  "wire__qxroot__api__fixture_device__fixture_device_all",
                                                  {dco_decode_list_fixture_device, decodeEngineError});
}

// The encoder is passed as a function, so adding, deleting and refreshing share callWithRecord and
// differ only in the symbol and the reply decoder.
QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceAdd(LumenLibApiImpl& api, const FixtureDevice& device) {
  return callWithRecord<void>(api, "wire__qxroot__api__fixture_device__fixture_device_add", device,
                              cst_encode_box_autoadd_fixture_device, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceDelete(LumenLibApiImpl& api,
                                                            const FixtureDevice& device) {
  return callWithRecord<void>(api, "wire__qxroot__api__fixture_device__fixture_device_delete", device,
                              cst_encode_box_autoadd_fixture_device, {dco_decode_unit, decodeEngineError});
}

// No port is involved: the engine function returns the reply object, and the caller has the
// address as soon as this returns. The codec carries no error decoder.
FixtureAddress qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(LumenLibApiImpl& api,
                                                                 const FixtureDevice& device) {
  return api.handler().executeSync(SyncCall<FixtureAddress>{
      [&api, &device] {
        wire_cst_fixture_device* wire = cst_encode_box_autoadd_fixture_device(api.platform(), device);
        return api.wire().call<lumen_cobject*(wire_cst_fixture_device*)>(
            "wire__qxroot__api__fixture_device__fixture_device_network_address", wire);
      },
      {dco_decode_fixture_address, {}}});
}

// A reply without a device is valid and gives an empty optional, so callers must test the result
// before using it. The lambda fits decodeOptional, which needs a second argument, to the
// one-argument form the codec takes.
QCoro::Task<std::optional<FixtureDevice>> qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(
    LumenLibApiImpl& api, const FixtureDevice& device) {
  return callWithRecord<std::optional<FixtureDevice>>(
      api, "wire__qxroot__api__fixture_device__fixture_device_refresh_config", device,
      cst_encode_box_autoadd_fixture_device,
      {[](const WireValue& raw) { return decodeOptional(raw, dco_decode_fixture_device); },
       decodeEngineError});
}

QCoro::Task<void> qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(LumenLibApiImpl& api,
                                                                      const FixtureDevice& device,
                                                                      double max_brightness) {
  // Written out in place of callWithRecord because a second value follows the record in the native
  // call.
  return api.handler().executeNormal(NormalCall<void>{
      [&api, &device, max_brightness](std::int64_t port) {
        wire_cst_fixture_device* wire = cst_encode_box_autoadd_fixture_device(api.platform(), device);
        // The limit is a double in C++ but a float in the native signature, so it is converted
        // first and may lose precision. The device record still carries its own maxBrightness
        // beside it.
        api.wire().call<void(std::int64_t, wire_cst_fixture_device*, float)>(
            "wire__qxroot__api__fixture_device__fixture_device_set_max_brightness", port, wire,
            LumenLibApiImplPlatform::cst_encode_f_32(max_brightness));
      },
      {dco_decode_unit, decodeEngineError}});
}

QCoro::Task<std::vector<FixtureDevice>> FixtureDevice::all() {
  return qxrootApiFixtureDeviceFixtureDeviceAll(LumenLib::instance().api());
}

QCoro::Task<void> FixtureDevice::add() const {
  return qxrootApiFixtureDeviceFixtureDeviceAdd(LumenLib::instance().api(), *this);
}

// The word delete is reserved in C++, so the member has another name than the engine operation it
// calls.
QCoro::Task<void> FixtureDevice::remove() const {
  return qxrootApiFixtureDeviceFixtureDeviceDelete(LumenLib::instance().api(), *this);
}

FixtureAddress FixtureDevice::networkAddress() const {
  return qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(LumenLib::instance().api(), *this);
}

// The receiver is const and keeps its old values; a caller that wants the refreshed ones has to
// take over the returned device.
QCoro::Task<std::optional<FixtureDevice>> FixtureDevice::refreshConfig() const {
  return qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(LumenLib::instance().api(), *this);
}

// Sends the new limit to the engine only. The maxBrightness of this object does not change, so it
// may differ from the engine's value afterwards.
QCoro::Task<void> FixtureDevice::setMaxBrightness(double max_brightness) const {
  return qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(LumenLib::instance().api(), *this,
                                                             max_brightness);
}

}  // namespace glowmere::engine
