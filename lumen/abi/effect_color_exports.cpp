// Module effect_color: stored colour schemes and the colours made from them.
#include "effect_export_support.h"
#include "effect_replies.h"
#include "engine/effect_color_module.h"

namespace {

using lumen::answerSync;
using lumen::FailureReply;
using lumen::Message;
using lumen::readScheme;

}  // namespace

// The three components are captured by value, because the lambda runs on the queue after this call
// has returned.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_from_rgb(
    int64_t port, uint8_t red, uint8_t green, uint8_t blue) {
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [red, green, blue] {
    return lumen::effectColorReply(lumen::EffectColorModule::fromRgb(red, green, blue));
  });
}

// Creates the scheme on the caller's thread, without waiting for the module's queue. The returned
// object stays in the sync reply map until the application frees it.
extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_scheme_create(void) {
  return answerSync(__func__, FailureReply::kPanic,
                    [] { return lumen::colorSchemeReply(lumen::EffectColorModule::create()); });
}

// The scheme is read before queueing; if that fails, get() throws before deleteScheme is called
// and nothing is deleted.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_scheme_delete(
    int64_t port, wire_cst_effect_color_scheme* scheme) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scheme = readScheme(scheme)] {
    lumen::root().colors().deleteScheme(scheme.get());
    return Message::null();
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_scheme_get_color(
    wire_cst_effect_color_scheme* scheme, wire_cst_color_reference* reference) {
  // Both trees are taken before answerSync, so both are freed even when an armed fault answers and
  // the work never runs.
  const auto scheme_argument = readScheme(scheme);
  const auto reference_argument = lumen::readArgument(
      reference, [](const wire_cst_color_reference* value) { return lumen::colorReferenceFromWire(value); });
  // Capturing by reference is enough here, as answerSync runs the work before it returns.
  return answerSync(__func__, FailureReply::kPanic, [&] {
    return lumen::rgbColorReply(lumen::getColor(scheme_argument.get(), reference_argument.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_scheme_read_all(
    int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().colors().readAll(), lumen::colorSchemeReply); });
}

// Runs on the same queue as deletion and read_all, so a read_all requested after this write runs
// after it too.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__effect_color__effect_color_scheme_write(
    int64_t port, wire_cst_effect_color_scheme* scheme) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [scheme = readScheme(scheme)] {
    lumen::root().colors().write(scheme.get());
    return Message::null();
  });
}
