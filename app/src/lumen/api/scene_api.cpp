/*
 * Carries scene operations to the engine and decodes what comes back. A Scene member passes itself
 * and the global LumenLib api to a free function, which encodes the arguments, calls an entry
 * point with a reply port and returns a task. Operations on an existing scene send its whole
 * content through callOnScene, not just its id. Those that change fixtures or duplicate a scene
 * answer with a new Scene and leave the one they were called on as it was.
 */
#include "src/lumen/api/scene_api.h"

#include <string>

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/api/effect_mix_api.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

namespace {

// Adds the prefix shared by this module's entry points: "scene_read" becomes
// "wire__qxroot__api__scene__scene_read". Calls made through callPortOnly spell out the full name
// instead.
std::string entry(const char* name) {
  return std::string("wire__qxroot__api__scene__") + name;
}

// Pairs each operation's reply decoder with decodeEngineError, so the operations built on it
// report engine failures in the same way.
template <typename T>
QCoro::Task<T> callAsync(LumenLibApiImpl& api, std::function<void(std::int64_t)> encode,
                         std::function<Decoded<T>(const WireValue&)> decode) {
  return api.handler().executeNormal(
      NormalCall<T>{std::move(encode), {std::move(decode), decodeEngineError}});
}

// An operation on a scene value: the scene first, then `more` arguments.
template <typename T, typename... More>
QCoro::Task<T> callOnScene(LumenLibApiImpl& api, const char* name, const Scene& scene,
                           std::function<Decoded<T>(const WireValue&)> decode, More... more) {
  // The scene is held by reference and must be alive when the lambda runs, while the extra
  // arguments are copied into it. These are wire pointers or nothing at all: for
  // scene_add_fixture, More is one string pointer, so the entry point is called with port, scene
  // and string, in that order.
  return callAsync<T>(
      api,
      [&api, name, &scene, more...](std::int64_t port) {
        wire_cst_scene* encoded = cst_encode_box_autoadd_scene(api.platform(), scene);
        api.wire().call<void(std::int64_t, wire_cst_scene*, More...)>(entry(name), port, encoded, more...);
      },
      std::move(decode));
}

// Writes the scene into a wire struct the caller already owns a slot for. Strings and maps become
// separately encoded wire values that the struct points to, while the colour scheme is filled in
// place. A field added to Scene must be added here too, or the engine will not receive it.
void fillScene(LumenLibApiImplPlatform& platform, const Scene& scene, wire_cst_scene& wire) {
  wire.id = scene.id();
  wire.name = platform.cst_encode_String(scene.name());
  // Each map entry becomes one slot, with the key in field0 and the state in field1. An absent
  // effectMixId goes through the optional encoder, so it need not be replaced by an empty string.
  wire.fixtures = platform.encodeMap<wire_cst_list_record_string_fixture_state>(
      "cst_new_list_record_string_fixture_state", scene.fixtures(),
      [&platform](const QString& fixture_id, const FixtureState& state,
                  wire_cst_record_string_fixture_state& slot) {
        slot.field0 = platform.cst_encode_String(fixture_id);
        slot.field1.effect_mix_id = platform.cst_encode_opt_String(state.effectMixId);
        // Narrows the double to 32 bits. A value that came from the engine survives this
        // unchanged, but 0.1 set as a double would return as about 0.100000001.
        slot.field1.brightness = LumenLibApiImplPlatform::cst_encode_f_32(state.brightness);
        slot.field1.is_on = state.isOn;
      });
  // Same slot layout as the fixtures, except that the mix is written directly into field1 rather
  // than boxed separately.
  wire.effect_mixes = platform.encodeMap<wire_cst_list_record_string_effect_mix>(
      "cst_new_list_record_string_effect_mix", scene.effectMixes(),
      [&platform](const QString& fixture_id, const EffectMix& mix, wire_cst_record_string_effect_mix& slot) {
        slot.field0 = platform.cst_encode_String(fixture_id);
        cst_api_fill_to_wire_effect_mix(platform, mix, slot.field1);
      });
  cst_api_fill_to_wire_effect_color_scheme(platform, scene.colorScheme(), wire.color_scheme);
}

}  // namespace

// Hands fillScene to encodeBox as the step that fills the box obtained under the given allocator
// name.
wire_cst_scene* cst_encode_box_autoadd_scene(LumenLibApiImplPlatform& platform, const Scene& scene) {
  return platform.encodeBox<wire_cst_scene>(
      "cst_new_box_autoadd_scene", scene,
      [&platform](const Scene& value, wire_cst_scene& box) { fillScene(platform, value, box); });
}

QCoro::Task<std::vector<SceneItem>> qxrootApiSceneSceneList(LumenLibApiImpl& api) {
  return callPortOnly<std::vector<SceneItem>>(api, "wire__qxroot__api__scene__scene_list",
                                              {dco_decode_list_scene_item, decodeEngineError});
}

// The id is copied into the lambda, so nothing of the caller's is needed once the call is set up.
QCoro::Task<Scene> qxrootApiSceneSceneRead(LumenLibApiImpl& api, std::int64_t id) {
  return callAsync<Scene>(
      api,
      [&api, id](std::int64_t port) {
        api.wire().call<void(std::int64_t, std::int64_t)>(entry("scene_read"), port, id);
      },
      dco_decode_scene);
}

// Name and colour scheme are captured by reference and encoded inside the lambda, so both must
// live until it has run. They are sent in the order name, then scheme.
QCoro::Task<Scene> qxrootApiSceneSceneCreate(LumenLibApiImpl& api, const QString& name,
                                             const EffectColorScheme& color_scheme) {
  return callAsync<Scene>(
      api,
      [&api, &name, &color_scheme](std::int64_t port) {
        wire_cst_list_prim_u_8_strict* encoded_name = api.platform().cst_encode_String(name);
        wire_cst_effect_color_scheme* encoded_scheme =
            cst_encode_box_autoadd_effect_color_scheme(api.platform(), color_scheme);
        api.wire().call<void(std::int64_t, wire_cst_list_prim_u_8_strict*, wire_cst_effect_color_scheme*)>(
            entry("scene_create"), port, encoded_name, encoded_scheme);
      },
      dco_decode_scene);
}

QCoro::Task<void> qxrootApiSceneSceneActivateById(LumenLibApiImpl& api, std::int64_t id) {
  return callAsync<void>(
      api,
      [&api, id](std::int64_t port) {
        api.wire().call<void(std::int64_t, std::int64_t)>(entry("scene_activate_by_id"), port, id);
      },
      dco_decode_unit);
}

// The reply may carry no id, which is why the result is an optional rather than a reserved number.
QCoro::Task<std::optional<std::int64_t>> qxrootApiSceneSceneActiveSceneId(LumenLibApiImpl& api) {
  return callPortOnly<std::optional<std::int64_t>>(api, "wire__qxroot__api__scene__scene_active_scene_id",
                                                   {dco_decode_opt_box_autoadd_i_64, decodeEngineError});
}

// Sends the complete vector in the caller's order; an empty one is passed on without a special
// case.
QCoro::Task<void> qxrootApiSceneSceneReorder(LumenLibApiImpl& api, const std::vector<std::int64_t>& ids) {
  return callAsync<void>(
      api,
      [&api, &ids](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_list_prim_i_64_strict*)>(
            entry("scene_reorder"), port, api.platform().cst_encode_list_prim_i_64_strict(ids));
      },
      dco_decode_unit);
}

// Nothing but the scene is sent, so the parameter pack in callOnScene is empty and the reply
// carries no value.
QCoro::Task<void> qxrootApiSceneSceneWrite(LumenLibApiImpl& api, const Scene& scene) {
  return callOnScene<void>(api, "scene_write", scene, dco_decode_unit);
}

QCoro::Task<void> qxrootApiSceneSceneDelete(LumenLibApiImpl& api, const Scene& scene) {
  return callOnScene<void>(api, "scene_delete", scene, dco_decode_unit);
}

// The name is encoded here, before callOnScene is entered, and the resulting pointer is what the
// lambda copies. The scene itself is encoded later, inside the lambda.
QCoro::Task<Scene> qxrootApiSceneSceneDuplicate(LumenLibApiImpl& api, const Scene& scene,
                                                const QString& name) {
  return callOnScene<Scene>(api, "scene_duplicate", scene, dco_decode_scene,
                            api.platform().cst_encode_String(name));
}

QCoro::Task<Scene> qxrootApiSceneSceneAddFixture(LumenLibApiImpl& api, const Scene& scene,
                                                 const QString& fixture_id) {
  return callOnScene<Scene>(api, "scene_add_fixture", scene, dco_decode_scene,
                            api.platform().cst_encode_String(fixture_id));
}

QCoro::Task<Scene> qxrootApiSceneSceneRemoveFixture(LumenLibApiImpl& api, const Scene& scene,
                                                    const QString& fixture_id) {
  return callOnScene<Scene>(api, "scene_remove_fixture", scene, dco_decode_scene,
                            api.platform().cst_encode_String(fixture_id));
}

// Both extra arguments are encoded before the scene. C++ does not fix which of the two is encoded
// first, so neither encoding may rely on the other; their position in the call is fixed, with the
// fixture id ahead of the mix.
QCoro::Task<Scene> qxrootApiSceneSceneUpdateFixtureEffectMix(LumenLibApiImpl& api, const Scene& scene,
                                                             const QString& fixture_id,
                                                             const EffectMix& effect_mix) {
  return callOnScene<Scene>(api, "scene_update_fixture_effect_mix", scene, dco_decode_scene,
                            api.platform().cst_encode_String(fixture_id),
                            cst_encode_box_autoadd_effect_mix(api.platform(), effect_mix));
}

QCoro::Task<void> qxrootApiSceneSceneLoad(LumenLibApiImpl& api, const Scene& scene) {
  return callOnScene<void>(api, "scene_load", scene, dco_decode_unit);
}

QCoro::Task<void> qxrootApiSceneSceneRun(LumenLibApiImpl& api, const Scene& scene) {
  return callOnScene<void>(api, "scene_run", scene, dco_decode_unit);
}

QCoro::Task<std::vector<SceneItem>> Scene::list() {
  return qxrootApiSceneSceneList(LumenLib::instance().api());
}

QCoro::Task<Scene> Scene::read(std::int64_t id) {
  return qxrootApiSceneSceneRead(LumenLib::instance().api(), id);
}

QCoro::Task<Scene> Scene::create(const QString& name, const EffectColorScheme& colorScheme) {
  return qxrootApiSceneSceneCreate(LumenLib::instance().api(), name, colorScheme);
}

QCoro::Task<void> Scene::activateById(std::int64_t id) {
  return qxrootApiSceneSceneActivateById(LumenLib::instance().api(), id);
}

QCoro::Task<std::optional<std::int64_t>> Scene::activeSceneId() {
  return qxrootApiSceneSceneActiveSceneId(LumenLib::instance().api());
}

QCoro::Task<void> Scene::reorder(const std::vector<std::int64_t>& ids) {
  return qxrootApiSceneSceneReorder(LumenLib::instance().api(), ids);
}

QCoro::Task<void> Scene::write() const {
  return qxrootApiSceneSceneWrite(LumenLib::instance().api(), *this);
}

// The trailing underscore is needed because delete is a C++ keyword.
QCoro::Task<void> Scene::delete_() const {
  return qxrootApiSceneSceneDelete(LumenLib::instance().api(), *this);
}

QCoro::Task<Scene> Scene::duplicate(const QString& name) const {
  return qxrootApiSceneSceneDuplicate(LumenLib::instance().api(), *this, name);
}

// This object is const and stays unchanged, so a caller that wants the added fixture must keep the
// returned Scene. The same goes for removeFixture and updateFixtureEffectMix.
QCoro::Task<Scene> Scene::addFixture(const QString& fixtureId) const {
  return qxrootApiSceneSceneAddFixture(LumenLib::instance().api(), *this, fixtureId);
}

QCoro::Task<Scene> Scene::removeFixture(const QString& fixtureId) const {
  return qxrootApiSceneSceneRemoveFixture(LumenLib::instance().api(), *this, fixtureId);
}

QCoro::Task<Scene> Scene::updateFixtureEffectMix(const QString& fixtureId, const EffectMix& effectMix) const {
  return qxrootApiSceneSceneUpdateFixtureEffectMix(LumenLib::instance().api(), *this, fixtureId, effectMix);
}

QCoro::Task<void> Scene::load() const {
  return qxrootApiSceneSceneLoad(LumenLib::instance().api(), *this);
}

// Sends the content this object holds now, so changes made to it locally go along even if write
// was not called first.
QCoro::Task<void> Scene::run() const {
  return qxrootApiSceneSceneRun(LumenLib::instance().api(), *this);
}

}  // namespace glowmere::engine
