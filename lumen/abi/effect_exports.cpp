// Module effect: library effects, embedded copies, exported effect files, JSON texts, the data
// documentation and the effect-error stream.
#include "effect_export_support.h"
#include "effect_replies.h"
#include "engine/effect_module.h"
#include "lumen_wire.h"

namespace {

using lumen::answerSync;
using lumen::FailureReply;
using lumen::Message;
using lumen::readEffect;
using lumen::readScheme;
using lumen::readText;

}  // namespace

// Builds a fresh effect through the static EffectModule::create, without going to the library
// behind root(), so nothing is stored until the application sends the effect back through
// effect_write.
extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__effect__effect_create(void) {
  // __func__ is evaluated here, in the export's own body, so the helper receives the export's
  // name; inside the lambda it would name the lambda's call operator instead.
  return answerSync(__func__, FailureReply::kPanic,
                    [] { return lumen::effectReply(lumen::EffectModule::create()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_list(int64_t port) {
  // The port is where the application waits for the answer, since the export itself returns void.
  // listOf applies effectItemReply to each entry, so an empty library gives an empty list rather
  // than null.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().effects().list(), lumen::effectItemReply); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_read(
    int64_t port, wire_cst_list_prim_u_8_strict* id) {
  // The init capture runs readText before answerAsync is entered, so the wire pointer is used only
  // while the caller's call is still in progress. The job holds the converted argument and must
  // not capture the raw pointer.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = readText(id)] {
    return lumen::effectReply(lumen::root().effects().read(id.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_delete_by_id(
    int64_t port, wire_cst_list_prim_u_8_strict* id) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = readText(id)] {
    // Deleting has no value to return, so success is a null message; a failure takes the
    // kEngineError form instead, which keeps the two apart.
    lumen::root().effects().deleteById(id.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_read_from_file(
    int64_t port, wire_cst_list_prim_u_8_strict* file_name) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [file = readText(file_name)] {
    // Reads from the named file through a static call and leaves the library alone; importing the
    // effect takes a separate effect_write.
    return lumen::effectReply(lumen::EffectModule::readFromFile(file.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_write(
    int64_t port, wire_cst_effect* effect) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [effect = readEffect(effect)] {
    lumen::root().effects().write(effect.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_write_to_file(
    int64_t port, wire_cst_effect* effect, wire_cst_list_prim_u_8_strict* file_name) {
  // Both trees are converted in the capture list, before the job is handed over, so neither
  // pointer has to outlive this call.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [effect = readEffect(effect), file = readText(file_name)] {
                       lumen::EffectModule::writeToFile(effect.get(), file.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_to_json(
    int64_t port, wire_cst_effect* effect) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [effect = readEffect(effect)] {
    return Message::text(lumen::EffectModule::toJson(effect.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_embed(
    int64_t port, wire_cst_effect* effect) {
  // Embedding returns a new effect value and stores nothing here. Unlike its neighbours it asks
  // for the kPanic reply form, so the application meets a failure here differently from one in
  // effect_to_json.
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [effect = readEffect(effect)] {
    return lumen::effectReply(lumen::EffectModule::embed(effect.get()));
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__effect__effect_get_data_documentation(
    wire_cst_effect* effect, wire_cst_effect_color_scheme* scheme) {
  // Both arguments are converted into locals first. The lambda may capture them by reference
  // because answerSync hands back the finished reply before this function returns, which ends
  // their lifetime; an asynchronous job would have to own them.
  const auto effect_argument = readEffect(effect);
  const auto scheme_argument = readScheme(scheme);
  return answerSync(__func__, FailureReply::kEngineError, [&] {
    return Message::text(
        lumen::EffectModule::dataDocumentation(effect_argument.get(), scheme_argument.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_update_embedded_instances(
    int64_t port, wire_cst_effect* effect) {
  // The counts of copies replaced in scenes and in effect mixes.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [effect = readEffect(effect)] {
    // The pair is positional, scenes first and mixes second, and countPairReply keeps that order.
    // Both are plain integers, so swapping them would compile and silently exchange the two
    // counts.
    const auto [scenes, mixes] = lumen::root().effects().updateEmbeddedInstances(effect.get());
    return lumen::countPairReply(scenes, mixes);
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__effect_item_to_json(
    int64_t port, wire_cst_effect_item* item) {
  // Converted as a separate step and then moved into the job, so the job owns the item and the
  // wire tree is not needed once this function returns.
  auto argument = lumen::readArgument(
      item, [](const wire_cst_effect_item* value) { return lumen::effectItemFromWire(value); });
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [item = std::move(argument)] {
    return Message::text(lumen::EffectModule::itemToJson(item.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect__create_effect_error_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  // Attached before the call returns, so a write made after this call reports to the stream.
  const std::optional<std::int64_t> sink_port = lumen::takeSinkPort(sink);
  if (sink_port) {
    lumen::root().effectErrors().attach(*sink_port);
  }
  // The start callback is empty because attach has already connected the sink. openStream is still
  // called when no sink port was found, so that the empty optional reaches it and the call on port
  // is dealt with there.
  lumen::openStream(__func__, port, sink_port, "effect-error", [](std::int64_t) {});
}
