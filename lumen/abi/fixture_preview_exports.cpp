// Module fixture_preview: preview objects held by the application's handle. The handle owns one
// strong reference; each call it is given brings one more, which the engine gives back when it
// has finished with the call. The two reference-count exports are called directly.
#include <functional>
#include <string>

#include "effect_export_support.h"
#include "effect_replies.h"
#include "engine/fixture_preview.h"
#include "engine/reply_poster.h"
#include "engine/script_checker.h"
#include "engine/simulated_world.h"
#include "lumen_wire.h"
#include "wire_checks.h"
#include "worker_pool.h"

namespace {

using lumen::FailureReply;
using lumen::FixturePreviewObject;
using lumen::Message;

FixturePreviewObject* objectAt(uintptr_t handle) {
  return reinterpret_cast<FixturePreviewObject*>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// Runs the call's work on the pool and answers it; the call's reference is given back afterwards,
// whatever the outcome. A failure becomes the reply `failed` makes of its message.
template <typename Work, typename Failed>
void answerWithObject(int64_t port, uintptr_t handle, Work work, Failed failed) {
  lumen::WorkerPool::instance().submit([port, handle, work = std::move(work), failed = std::move(failed)] {
    FixturePreviewObject* preview = objectAt(handle);
    try {
      lumen::postReply(port, lumen::successReply(work(*preview)));
    } catch (const std::exception& failure) {
      lumen::postReply(port, failed(failure));
    }
    preview->release();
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

std::uint64_t seedOf(const std::string& identity) {
  return std::hash<std::string>{}(identity);
}

std::vector<lumen::PreviewColor> paletteOf(const lumen::EffectColorScheme& scheme) {
  std::vector<lumen::PreviewColor> palette;
  for (const auto& [role, color] : scheme.roles) {
    palette.push_back({color.r, color.g, color.b});
  }
  return palette;
}

// What the preview needs of a mix: an identity from its id and its layers' effects.
lumen::Argument<std::string> readMixIdentity(wire_cst_effect_mix* mix) {
  return lumen::readArgument(mix, [](const wire_cst_effect_mix* value) {
    const wire_cst_effect_mix& checked = lumen::wire::required(value, "effect mix");
    std::string identity = lumen::wireText(checked.id);
    if (checked.layers != nullptr) {
      for (const wire_cst_layer& layer : lumen::wire::elements(checked.layers, "layers")) {
        if (layer.effect != nullptr) {
          identity += "/" + lumen::wireText(layer.effect->id);
        }
      }
    }
    return identity;
  });
}

Message lightDataReply(const std::vector<lumen::PreviewColor>& colors) {
  return Message::list({lumen::listOf(colors, [](const lumen::PreviewColor& color) {
    return lumen::rgbColorReply(lumen::RgbColor{color.r, color.g, color.b});
  })});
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
  lumen::WorkerPool::instance().submit([port, light_count] {
    try {
      const auto interval = lumen::SimulatedWorld::instance().simulation()->timings.previewFrame;
      FixturePreviewObject* preview = FixturePreviewObject::create(light_count, interval);
      const Message handle =
          Message::list({Message::integer(static_cast<std::int64_t>(reinterpret_cast<uintptr_t>(preview))),
                         Message::integer(preview->nativeSize())});
      // Nobody received the handle's reference when the port is closed: give it back here.
      if (!lumen::postReply(port, lumen::successReply(handle))) {
        preview->release();
      }
    } catch (const std::exception& failure) {
      lumen::postReply(port, lumen::panicReply(failure.what()));
    }
  });
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_set_color_scheme(
    int64_t port, uintptr_t handle, wire_cst_effect_color_scheme* scheme) {
  answerWithObject(
      port, handle,
      [scheme = lumen::readScheme(scheme)](FixturePreviewObject& preview) {
        preview.setPalette(paletteOf(scheme.get()));
        return Message::null();
      },
      engineError);
}

extern "C" LUMEN_EXPORT void
qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_run_effect_mix(int64_t port,
                                                                                  uintptr_t handle,
                                                                                  wire_cst_effect_mix* mix) {
  answerWithObject(
      port, handle,
      [identity = readMixIdentity(mix)](FixturePreviewObject& preview) {
        preview.run(lumen::PreviewProgram{seedOf(identity.get())});
        return Message::null();
      },
      engineError);
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_run_effect(
    int64_t port, uintptr_t handle, wire_cst_effect* effect) {
  answerWithObject(
      port, handle,
      [effect = lumen::readEffect(effect)](FixturePreviewObject& preview) {
        const lumen::Effect& script = effect.get();
        const std::vector<lumen::CompileProblem> problems = lumen::checkScript(script.runtime, script.source);
        if (!problems.empty()) {
          throw ScriptRefused(lumen::EffectError{lumen::EffectErrorKind::compileError, script.id,
                                                 problems.front().message, problems.front().lineNumbers});
        }
        preview.run(lumen::PreviewProgram{seedOf(script.id + "/" + script.source)});
        return Message::null();
      },
      [](const std::exception& failure) {
        // The operation's declared error is the effect error: any other failure is an internal one.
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
      port, handle,
      [sink_port](FixturePreviewObject& preview) {
        if (!sink_port) {
          throw lumen::EngineFailure("preview: the stream sink names no port");
        }
        preview.stream(
            [sink = *sink_port](const std::vector<lumen::PreviewColor>& colors) {
              return lumen::postReply(sink, lumen::successReply(lightDataReply(colors)));
            },
            [sink = *sink_port] { lumen::postReply(sink, lumen::streamEndReply()); });
        return Message::null();
      },
      panic);
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__fixture_preview__FixturePreview_delete(
    int64_t port, uintptr_t handle) {
  answerWithObject(
      port, handle,
      [](FixturePreviewObject& preview) {
        preview.deleteObject();
        return Message::null();
      },
      panic);
}
