// The exports of the scene module. Argument trees are read and freed on the caller's thread and
// the work runs on the scene module's queue, so the calls are applied in the order they were made.
#include "effect_export_support.h"
#include "mix_scene_wire.h"

namespace {

using lumen::FailureReply;
using lumen::Message;
using lumen::SceneModule;

// Used by the exports that take a whole scene. They call it in the capture list of their work, so
// the scene is converted before answerAsync is entered and the work holds an engine value, not the
// wire pointer.
lumen::Argument<lumen::Scene> readScene(wire_cst_scene* scene) {
  return lumen::readArgument(scene, lumen::sceneFromWire);
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_list(int64_t port) {
  // Only the id and name of each scene are sent; the full content takes a scene_read with the id.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::sceneItemsReply(lumen::root().scenes().list()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_read(int64_t port, int64_t id) {
  // The id is a plain number captured by value, so there is no argument tree to read or free.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [id] { return lumen::sceneReply(lumen::root().scenes().read(id)); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_create(
    int64_t port, wire_cst_list_prim_u_8_strict* name, wire_cst_effect_color_scheme* color_scheme) {
  // Both arguments are converted in the capture list, one after the other, whether or not the
  // first conversion succeeded in producing a value. The reply is the full scene as create returns
  // it, so the application gets its id without another read.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [name = lumen::readText(name), scheme = lumen::readScheme(color_scheme)] {
                       return lumen::sceneReply(lumen::root().scenes().create(name.get(), scheme.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_activate_by_id(int64_t port,
                                                                                            int64_t id) {
  // Takes the scene by id, unlike scene_load and scene_run, which get the scene's content from the
  // application.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id] {
    lumen::root().scenes().activateById(id);
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_active_scene_id(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [] {
    // With no active scene the reply is null. The test is on the optional and not on the number,
    // so an active scene with id 0 is still reported as 0.
    const std::optional<std::int64_t> id = lumen::root().scenes().activeSceneId();
    return id ? Message::integer(*id) : Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_reorder(
    int64_t port, wire_cst_list_prim_i_64_strict* ids) {
  // The ids are passed on in the order of the list. They are not checked here for duplicates or
  // for scenes left out.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [ids = lumen::readArgument(ids, lumen::idsFromWire)] {
                       lumen::root().scenes().reorder(ids.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_write(int64_t port,
                                                                                   wire_cst_scene* scene) {
  // The application sends the complete scene, not a set of changes, and gets null back, so it
  // keeps using its own copy afterwards.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scene = readScene(scene)] {
    lumen::root().scenes().write(scene.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_delete(int64_t port,
                                                                                    wire_cst_scene* scene) {
  // The whole scene is converted although it is to be removed, so a record that cannot be read
  // yields no scene to remove, even if its id is fine.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scene = readScene(scene)] {
    lumen::root().scenes().remove(scene.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_duplicate(
    int64_t port, wire_cst_scene* scene, wire_cst_list_prim_u_8_strict* name) {
  // The scene to copy is the one sent with the call. The reply carries the scene that duplicate
  // returns, not the one that was passed in.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [scene = readScene(scene), name = lumen::readText(name)] {
                       return lumen::sceneReply(lumen::root().scenes().duplicate(scene.get(), name.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_add_fixture(
    int64_t port, wire_cst_scene* scene, wire_cst_list_prim_u_8_strict* fixture_id) {
  // addFixture is a static function, called without the scene module from root(). It works on the
  // scene sent by the application, and the edited scene goes back as the reply.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [scene = readScene(scene), fixture_id = lumen::readText(fixture_id)] {
                       return lumen::sceneReply(SceneModule::addFixture(scene.get(), fixture_id.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_remove_fixture(
    int64_t port, wire_cst_scene* scene, wire_cst_list_prim_u_8_strict* fixture_id) {
  // Like adding a fixture, this edits the scene that was sent and answers with the result, so the
  // application must go on with the returned scene to keep the change.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [scene = readScene(scene), fixture_id = lumen::readText(fixture_id)] {
                       return lumen::sceneReply(SceneModule::removeFixture(scene.get(), fixture_id.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_update_fixture_effect_mix(
    int64_t port, wire_cst_scene* scene, wire_cst_list_prim_u_8_strict* fixture_id,
    wire_cst_effect_mix* effect_mix) {
  // Three argument trees are converted up front, each into its own value. The mix is read by the
  // same converter code as the mixes inside a scene, so the same checks apply to both.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [scene = readScene(scene), fixture_id = lumen::readText(fixture_id),
                      mix = lumen::readArgument(effect_mix, lumen::effectMixFromWire)] {
                       return lumen::sceneReply(
                           SceneModule::updateFixtureEffectMix(scene.get(), fixture_id.get(), mix.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_load(int64_t port,
                                                                                  wire_cst_scene* scene) {
  // Gets the scene's content rather than an id, so the application can pass a scene as it
  // currently holds it, with edits it has not written.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scene = readScene(scene)] {
    lumen::root().scenes().load(scene.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__scene__scene_run(int64_t port,
                                                                                 wire_cst_scene* scene) {
  // Takes the scene in the same way as scene_load and differs only in the module function it
  // calls; null answers a run that did not throw.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scene = readScene(scene)] {
    lumen::root().scenes().run(scene.get());
    return Message::null();
  });
}
