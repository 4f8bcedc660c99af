/*
 * Connects the discovery operations to their engine entry points. Starting returns a stream whose
 * items are decoded as fixture results, while stopping and pairing return tasks.
 */
#include "bridge/api/fixture_discovery_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<FixtureResult> LumenLibApiImpl::qxrootApiFixtureDiscoveryStartDiscovery() {
  return callSinkOnlyStream<FixtureResult>(
      *this, &LumenLibWire::wire__qxroot__api__fixture_discovery__start_discovery,
      {dco_decode_fixture_result, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixtureDiscoveryStopDiscovery() {
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__fixture_discovery__stop_discovery,
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<PairingResult> LumenLibApiImpl::qxrootApiFixtureDiscoveryFixtureResultPair(
    const FixtureResult& result) {
  // No error decoder is given: a refused or failed pairing comes back as a normal reply, in the
  // error half of PairingResult.
  return callWithRecord<PairingResult>(
      *this, &LumenLibWire::wire__qxroot__api__fixture_discovery__fixture_result_pair, result,
      cst_encode_box_autoadd_fixture_result, {dco_decode_pairing_result, {}});
}

}  // namespace glowmere::engine
