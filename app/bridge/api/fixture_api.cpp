#include "bridge/api/fixture_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<std::vector<Fixture>> LumenLibApiImpl::qxrootApiFixtureFixtureAll() {
  return callPortOnly<std::vector<Fixture>>(*this, &LumenLibWire::wire__qxroot__api__fixture__fixture_all,
                                            {dco_decode_list_fixture, decodeEngineError});
}

Fixture LumenLibApiImpl::qxrootApiFixtureFixtureCreate(const QString& name) {
  return callSync<Fixture>(*this,
                           [this, &name] {
                             wire_cst_list_prim_u_8_strict* text = platform().cst_encode_String(name);
                             return wire().wire__qxroot__api__fixture__fixture_create(text);
                           },
                           {dco_decode_fixture, {}});
}

QCoro::Task<std::vector<SceneItem>> LumenLibApiImpl::qxrootApiFixtureFixtureDelete(const Fixture& fixture) {
  return callWithRecord<std::vector<SceneItem>>(
      *this, &LumenLibWire::wire__qxroot__api__fixture__fixture_delete, fixture,
      cst_encode_box_autoadd_fixture, {dco_decode_list_scene_item, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixtureFixtureWrite(const Fixture& fixture) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__fixture__fixture_write, fixture,
                              cst_encode_box_autoadd_fixture, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixtureFixtureEnterEditMode(const Fixture& fixture) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__fixture__fixture_enter_edit_mode,
                              fixture, cst_encode_box_autoadd_fixture, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiFixtureFixtureExitEditMode(const Fixture& fixture) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__fixture__fixture_exit_edit_mode,
                              fixture, cst_encode_box_autoadd_fixture, {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
