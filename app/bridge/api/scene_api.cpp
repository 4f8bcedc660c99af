/*
 * Sends the scene operations that have their own argument shapes to the engine and decodes each
 * reply into a new Scene, or into nothing for a reorder. Each member hands callAsync a sender and
 * a codec: the sender encodes the arguments through the platform and passes them to the entry
 * point behind the reply port, and the codec decodes the answer. The scene passed in is const
 * throughout, so a change shows only in the scene that comes back.
 */
#include "bridge/api/scene_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

namespace {

// An operation on a scene and a text that answers with a scene: the entry point takes the reply
// port, the scene, then the text.
QCoro::Task<Scene> callOnSceneWithText(
    LumenLibApiImpl& api,
    EntryPoint<void(std::int64_t, wire_cst_scene*, wire_cst_list_prim_u_8_strict*)> entry, const Scene& scene,
    const QString& text) {
  // entry is captured by value because it is this function's own parameter and is gone once the
  // function returns. The other captures refer to the caller's objects, which must live until
  // callAsync has run the sender.
  return callAsync<Scene>(
      api,
      [&api, entry, &scene, &text](std::int64_t port) {
        // A separate statement fixes the order, scene before text; as two arguments of one call,
        // either could be encoded first.
        wire_cst_scene* encodedScene = cst_encode_box_autoadd_scene(api.platform(), scene);
        (api.wire().*entry)(port, encodedScene, api.platform().cst_encode_String(text));
      },
      withEngineError<Scene>(dco_decode_scene));
}

}  // namespace

QCoro::Task<Scene> LumenLibApiImpl::qxrootApiSceneSceneCreate(const QString& name,
                                                              const EffectColorScheme& colorScheme) {
  return callAsync<Scene>(
      *this,
      [this, &name, &colorScheme](std::int64_t port) {
        wire_cst_list_prim_u_8_strict* encodedName = platform().cst_encode_String(name);
        wire_cst_effect_color_scheme* encodedScheme =
            cst_encode_box_autoadd_effect_color_scheme(platform(), colorScheme);
        wire().wire__qxroot__api__scene__scene_create(port, encodedName, encodedScheme);
      },
      withEngineError<Scene>(dco_decode_scene));
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiSceneSceneReorder(const std::vector<std::int64_t>& ids) {
  // The ids go over in the order given, which is itself the new order, and the reply is decoded as
  // a unit because no scene comes back.
  return callAsync<void>(
      *this,
      [this, &ids](std::int64_t port) {
        wire().wire__qxroot__api__scene__scene_reorder(port,
                                                       platform().cst_encode_list_prim_i_64_strict(ids));
      },
      withEngineError<void>(dco_decode_unit));
}

QCoro::Task<Scene> LumenLibApiImpl::qxrootApiSceneSceneDuplicate(const Scene& scene, const QString& name) {
  return callOnSceneWithText(*this, &LumenLibWire::wire__qxroot__api__scene__scene_duplicate, scene, name);
}

QCoro::Task<Scene> LumenLibApiImpl::qxrootApiSceneSceneAddFixture(const Scene& scene,
                                                                  const QString& fixtureId) {
  return callOnSceneWithText(*this, &LumenLibWire::wire__qxroot__api__scene__scene_add_fixture, scene,
                             fixtureId);
}

QCoro::Task<Scene> LumenLibApiImpl::qxrootApiSceneSceneRemoveFixture(const Scene& scene,
                                                                     const QString& fixtureId) {
  return callOnSceneWithText(*this, &LumenLibWire::wire__qxroot__api__scene__scene_remove_fixture, scene,
                             fixtureId);
}

QCoro::Task<Scene> LumenLibApiImpl::qxrootApiSceneSceneUpdateFixtureEffectMix(const Scene& scene,
                                                                              const QString& fixtureId,
                                                                              const EffectMix& effectMix) {
  // Three encoded arguments do not fit callOnSceneWithText, so this call is written out in full
  // with the same codec.
  return callAsync<Scene>(
      *this,
      [this, &scene, &fixtureId, &effectMix](std::int64_t port) {
        wire_cst_scene* encodedScene = cst_encode_box_autoadd_scene(platform(), scene);
        wire_cst_list_prim_u_8_strict* encodedFixtureId = platform().cst_encode_String(fixtureId);
        wire().wire__qxroot__api__scene__scene_update_fixture_effect_mix(
            port, encodedScene, encodedFixtureId, cst_encode_box_autoadd_effect_mix(platform(), effectMix));
      },
      withEngineError<Scene>(dco_decode_scene));
}

}  // namespace glowmere::engine
