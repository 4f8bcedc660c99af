// Test aids: the smallest asynchronous and synchronous calls, answered the way every engine
// operation answers, so the bridge's round trip can be measured and checked on its own; and echoes
// of argument trees, so the application's encoders can be checked against what the engine reads;
// and app events emitted on demand.
#include <memory>
#include <string>

#include "cobject_tree.h"
#include "engine/app_events.h"
#include "engine/message.h"
#include "engine/reply_poster.h"
#include "lumen_wire.h"
#include "wire_free.h"
#include "wire_reply_form.h"
#include "worker_pool.h"

namespace {

// Takes the tree over and answers with its reply form from a worker thread; the tree is freed
// with the job.
template <typename Tree>
void echoTree(int64_t port, void* tree) {
  std::shared_ptr<Tree> owned(static_cast<Tree*>(tree), lumen::WireDeleter{});
  lumen::WorkerPool::instance().submit(
      [port, owned] { lumen::postReply(port, lumen::successReply(lumen::optionalReplyForm(owned.get()))); });
}

using Echo = void (*)(int64_t, void*);

// By lumen_wire_kind.
constexpr Echo kEchoes[] = {
    echoTree<wire_cst_audio_config>,
    echoTree<wire_cst_color_modifier>,
    echoTree<wire_cst_color_reference>,
    echoTree<wire_cst_curve>,
    echoTree<wire_cst_curve_parameters>,
    echoTree<wire_cst_effect>,
    echoTree<wire_cst_effect_color>,
    echoTree<wire_cst_effect_color_scheme>,
    echoTree<wire_cst_effect_item>,
    echoTree<wire_cst_effect_mix>,
    echoTree<wire_cst_effect_mix_item>,
    echoTree<wire_cst_fixture>,
    echoTree<wire_cst_fixture_device>,
    echoTree<wire_cst_fixture_result>,
    echoTree<wire_cst_midi_binding>,
    echoTree<wire_cst_midi_event>,
    echoTree<wire_cst_midi_port_id>,
    echoTree<wire_cst_onboarding_state>,
    echoTree<wire_cst_rgb_color>,
    echoTree<wire_cst_scene>,
    echoTree<wire_cst_strip_fixture>,
    echoTree<wire_cst_ui_config>,
    echoTree<int64_t>,
    echoTree<float>,
    echoTree<wire_cst_list_String>,
    echoTree<wire_cst_list_channel>,
    echoTree<wire_cst_list_effect_color>,
    echoTree<wire_cst_list_effect_parameter>,
    echoTree<wire_cst_list_key>,
    echoTree<wire_cst_list_layer>,
    echoTree<wire_cst_list_layer_transform>,
    echoTree<wire_cst_list_mapped_device>,
    echoTree<wire_cst_list_prim_i_64_strict>,
    echoTree<wire_cst_list_prim_u_8_strict>,
    echoTree<wire_cst_list_record_color_role_rgb_color>,
    echoTree<wire_cst_list_record_string_effect_mix>,
    echoTree<wire_cst_list_record_string_fixture_state>,
};

static_assert(std::size(kEchoes) == LUMEN_WIRE_LIST_RECORD_STRING_FIXTURE_STATE + 1,
              "one echo per wire kind");

}  // namespace

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo(int64_t port, int64_t value) {
  lumen::WorkerPool::instance().submit(
      [port, value] { lumen::postReply(port, lumen::successReply(lumen::Message::integer(value))); });
}

extern "C" lumen_cobject* qxbgen_glowmere_wire__qxroot__api__testing__echo_sync(int64_t value) {
  return lumen::newSyncReply(lumen::successReply(lumen::Message::integer(value)));
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo_wire(int64_t port, int32_t kind,
                                                                      void* tree) {
  if (kind < 0 || static_cast<std::size_t>(kind) >= std::size(kEchoes)) {
    lumen::WorkerPool::instance().submit([port, kind] {
      lumen::postReply(port, lumen::errorReply("unknown wire kind " + std::to_string(kind)));
    });
    return;
  }
  kEchoes[kind](port, tree);
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo_scalars(int64_t port, uint64_t u64,
                                                                         int64_t i64, int32_t i32,
                                                                         uint32_t u32, uint16_t u16,
                                                                         uint8_t u8, bool flag, float f32,
                                                                         double f64) {
  using lumen::Message;
  Message reply =
      Message::list({Message::integer(static_cast<int64_t>(u64)), Message::integer(i64),
                     Message::integer(i32), Message::integer(u32), Message::integer(u16),
                     Message::integer(u8), Message::boolean(flag), Message::real(f32), Message::real(f64)});
  lumen::WorkerPool::instance().submit(
      [port, reply = std::move(reply)] { lumen::postReply(port, lumen::successReply(reply)); });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__emit_scene_changed(int64_t scene_id) {
  lumen::AppEvents::instance().emit(lumen::AppEvents::sceneChanged(scene_id));
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__emit_fixture_device_health_changed(
    wire_cst_list_prim_u_8_strict* device) {
  const auto owned = lumen::takeWire(device);
  lumen::AppEvents::instance().emit(
      lumen::AppEvents::fixtureDeviceHealthChanged(lumen::wireText(owned.get())));
}
