// The exports of the effect_mix module. Argument trees are read and freed on the caller's thread.
#include "effect_export_support.h"
#include "mix_scene_wire.h"

namespace {

using lumen::EffectMixModule;
using lumen::FailureReply;
using lumen::Message;

// Shared by the exports that take a whole mix. It must be called in the export's body or in a
// capture list, never inside a job's body, because the wire tree belongs to the caller's thread.
lumen::Argument<lumen::EffectMix> readMix(wire_cst_effect_mix* mix) {
  return lumen::readArgument(mix, lumen::effectMixFromWire);
}

}  // namespace

// A new mix comes back directly as the return value, with no port involved. It is not written to
// the store behind root(), so effect_mix_write has to follow if it is to be kept.
extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_create(
    void) {
  return lumen::answerSync(__func__, FailureReply::kPanic,
                           [] { return lumen::effectMixReply(EffectMixModule::create()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_delete_by_id(
    int64_t port, wire_cst_list_prim_u_8_strict* id) {
  // The capture named id hides the wire pointer of the same name, so the job's body can reach only
  // the converted text.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = lumen::readText(id)] {
    lumen::root().mixes().deleteById(id.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_duplicate(
    wire_cst_effect_mix* mix) {
  // Although this export answers synchronously, the mix is still converted in the capture list,
  // before answerSync is entered. The copy is returned and not stored; the caller writes it if it
  // wants to keep it.
  return lumen::answerSync(__func__, FailureReply::kEngineError, [mix = readMix(mix)] {
    return lumen::effectMixReply(EffectMixModule::duplicate(mix.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_item_to_json(
    int64_t port, wire_cst_effect_mix_item* item) {
  // effectMixItemFromWire is passed as the converter itself, so this export differs from the
  // whole-mix ones only in which reader and which JSON function it joins.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [item = lumen::readArgument(item, lumen::effectMixItemFromWire)] {
                       return Message::text(EffectMixModule::itemToJson(item.get()));
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_list(int64_t port) {
  // The listing is turned into one message by effectMixItemsReply, which takes the complete list,
  // where the effect module maps its entries one at a time with listOf.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::effectMixItemsReply(lumen::root().mixes().list()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_read(
    int64_t port, wire_cst_list_prim_u_8_strict* id) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [id = lumen::readText(id)] {
    return lumen::effectMixReply(lumen::root().mixes().read(id.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_read_from_file(
    int64_t port, wire_cst_list_prim_u_8_strict* path) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [path = lumen::readText(path)] {
    // The file's mix goes straight into the reply. It does not pass through root().mixes(), so
    // reading a file leaves the stored mixes as they were.
    return lumen::effectMixReply(EffectMixModule::readFromFile(path.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_to_json(
    int64_t port, wire_cst_effect_mix* mix) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [mix = readMix(mix)] { return Message::text(EffectMixModule::toJson(mix.get())); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_write(
    int64_t port, wire_cst_effect_mix* mix) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [mix = readMix(mix)] {
    // The job passes the whole mix to the store and answers null, so the application gets no
    // changed copy back and goes on with the value it sent.
    lumen::root().mixes().write(mix.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__effect_mix_write_to_file(
    int64_t port, wire_cst_effect_mix* mix, wire_cst_list_prim_u_8_strict* path) {
  // Mix and path are converted side by side in the capture list, so the later job depends on
  // neither wire pointer.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [mix = readMix(mix), path = lumen::readText(path)] {
                       EffectMixModule::writeToFile(mix.get(), path.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_mix__layer_create(int64_t port) {
  // Creating a layer needs no argument and no store, yet it answers through the port, unlike
  // effect_mix_create. Callers must wait for the message, and a failure arrives there in the
  // kPanic form.
  lumen::answerAsync(__func__, port, FailureReply::kPanic,
                     [] { return lumen::layerReply(EffectMixModule::createLayer()); });
}
