// Module fixture_preview: preview objects held by the application's handle. The handle owns one
// strong reference; each call it is given brings one more, which the engine gives back when it
// has finished with the call. The two reference-count exports are called directly.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "effect_export_support.h"
#include "effect_replies.h"
#include "engine/effect_errors.h"
#include "engine/fixture_preview.h"
#include "lumen_wire.h"
#include "mix_scene_wire.h"

namespace {

using lumen::FailureReply;
using lumen::FixturePreviewObject;
using lumen::Message;

FixturePreviewObject* objectAt(uintptr_t handle) {
  return reinterpret_cast<FixturePreviewObject*>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// Runs the call's work on the preview module's queue and answers it; a failure becomes the reply
// `failed` makes of it. The call's reference is given back when the call is done with, whether
// its work ran or a failure armed for it answered instead.
template <typename Work, typename Failed>
void answerWithObject(std::string_view export_name, int64_t port, uintptr_t handle, Work work,
                      Failed failed) {
  const std::shared_ptr<FixturePreviewObject> reference(
      objectAt(handle), [](FixturePreviewObject* preview) { preview->release(); });
  lumen::onModuleQueue(export_name, port,
                       [port, reference, work = std::move(work), failed = std::move(failed)]() mutable {
                         Message reply = Message::null();
                         try {
                           reply = lumen::successReply(work(*reference));
                         } catch (const std::exception& failure) {
                           reply = failed(failure);
                         }
                         lumen::root().poster().post(port, reply);
                       });
}

Message engineError(const std::exception& failure) {
  return lumen::errorReply(failure.what());
}

Message panic(const std::exception& failure) {
  return lumen::panicReply(failure.what());
}

// A script the engine refuses to run, with the effect error it reports.
class ScriptRefused : public std::runtime_error {
 public:
  explicit ScriptRefused(lumen::EffectError refused)
      : std::runtime_error(refused.message), error(std::move(refused)) {}
  lumen::EffectError error;
};

Message lightDataReply(const std::vector<lumen::RgbColor>& colors) {
  return Message::list({lumen::listOf(colors, lumen::rgbColorReply)});
}

}  // namespace

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_lumen_arc_increment_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
    const void* pointer) {
  static_cast<FixturePreviewObject*>(const_cast<void*>(pointer))->retain();
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_lumen_arc_decrement_strong_count_LumenOpaque_qxbridgefor_generatedLumenAutoOpaqueInnerFixturePreview(
    const void* pointer) {
  static_cast<FixturePreviewObject*>(const_cast<void*>(pointer))->release();
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_create(
    int64_t port, uint32_t light_count) {
  lumen::onModuleQueue(__func__, port, [port, light_count] {
    lumen::EngineRoot& engine = lumen::root();
    try {
      FixturePreviewObject* preview = engine.previews().create(light_count);
      const Message handle =
          Message::list({Message::integer(static_cast<std::int64_t>(reinterpret_cast<uintptr_t>(preview))),
                         Message::integer(preview->nativeSize())});
      // Nobody received the handle's reference when the port is closed: give it back here.
      if (!engine.poster().post(port, lumen::successReply(handle))) {
        preview->release();
      }
    } catch (const std::exception& failure) {
      engine.poster().post(port, lumen::panicReply(failure.what()));
    }
  });
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_set_color_scheme(
    int64_t port, uintptr_t handle, wire_cst_effect_color_scheme* scheme) {
  answerWithObject(
      __func__, port, handle,
      [scheme = lumen::readScheme(scheme)](FixturePreviewObject& preview) {
        preview.setColorScheme(scheme.get());
        return Message::null();
      },
      engineError);
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_run_effect_mix(int64_t port,
                                                                                  uintptr_t handle,
                                                                                  wire_cst_effect_mix* mix) {
  answerWithObject(
      __func__, port, handle,
      [mix = lumen::readArgument(mix, lumen::effectMixFromWire)](FixturePreviewObject& preview) {
        preview.runEffectMix(mix.get());
        return Message::null();
      },
      engineError);
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_run_effect(
    int64_t port, uintptr_t handle, wire_cst_effect* effect) {
  // The operation's declared error is the effect error: an effect that cannot start answers with
  // its own, any other failure with an internal one.
  answerWithObject(
      __func__, port, handle,
      [effect = lumen::readEffect(effect)](FixturePreviewObject& preview) {
        if (std::optional<lumen::EffectError> refused = preview.runEffect(effect.get())) {
          throw ScriptRefused(std::move(*refused));
        }
        return Message::null();
      },
      [](const std::exception& failure) {
        const auto* refused = dynamic_cast<const ScriptRefused*>(&failure);
        const lumen::EffectError error =
            refused != nullptr
                ? refused->error
                : lumen::EffectError{lumen::EffectErrorKind::internalError, {}, failure.what(), {}};
        return Message::list({Message::integer(1), lumen::effectErrorReply(error)});
      });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_stream(
    int64_t port, uintptr_t handle, wire_cst_list_prim_u_8_strict* sink) {
  const std::optional<std::int64_t> sink_port = lumen::takeSinkPort(sink);
  answerWithObject(
      __func__, port, handle,
      [sink_port](FixturePreviewObject& preview) {
        if (!sink_port) {
          throw lumen::EngineFailure("preview: the stream sink names no port");
        }
        preview.stream(
            [sink = *sink_port](const std::vector<lumen::RgbColor>& colors) {
              return lumen::root().poster().post(sink, lumen::successReply(lightDataReply(colors)));
            },
            [sink = *sink_port] { lumen::root().poster().post(sink, lumen::streamEndReply()); });
        return Message::null();
      },
      panic);
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_delete(
    int64_t port, uintptr_t handle) {
  answerWithObject(
      __func__, port, handle,
      [](FixturePreviewObject& preview) {
        preview.deleteObject();
        return Message::null();
      },
      panic);
}
