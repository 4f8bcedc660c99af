/*
 * Sends the two fixture-device operations to the engine. Both box the device with the same encoder
 * before the call, and both turn a declared engine error into an exception through
 * decodeEngineError. They differ in the reply: a refresh yields an optional device, a brightness
 * change yields unit.
 */
#include "bridge/api/fixture_device_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<std::optional<FixtureDevice>> LumenLibApiImpl::qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(
    const FixtureDevice& device) {
  return callWithRecord<std::optional<FixtureDevice>>(
      *this, &LumenLibWire::wire__qxroot__api__fixture_device__fixture_device_refresh_config, device,
      cst_encode_box_autoadd_fixture_device,
      {[](const WireValue& raw) { return decodeOptional(raw, dco_decode_fixture_device); },
       decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(
    const FixtureDevice& device, double maxBrightness) {
  return callAsync<void>(*this,
                         [this, &device, maxBrightness](std::int64_t port) {
                           // The device is captured by reference, so the caller's record must stay
                           // alive until this lambda has encoded it.
                           wire_cst_fixture_device* encoded =
                               cst_encode_box_autoadd_fixture_device(platform(), device);
                           wire().wire__qxroot__api__fixture_device__fixture_device_set_max_brightness(
                               port, encoded, LumenLibApiImplPlatform::cst_encode_f_32(maxBrightness));
                         },
                         {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
