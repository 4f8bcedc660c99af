/*
 * Creates a fixture through a synchronous engine call and decodes the reply with
 * dco_decode_fixture.
 */
#include "bridge/api/fixture_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

Fixture LumenLibApiImpl::qxrootApiFixtureFixtureCreate(const QString& name) {
  // Capturing name by reference relies on the call finishing before this method returns; a task
  // could outlive it.
  return callSync<Fixture>(*this,
                           [this, &name] {
                             wire_cst_list_prim_u_8_strict* text = platform().cst_encode_String(name);
                             return wire().wire__qxroot__api__fixture__fixture_create(text);
                           },
                           {dco_decode_fixture, {}});
}

}  // namespace glowmere::engine
