// Modules ui, onboarding and app_releases: the application's own settings.
#include "async_operation.h"
#include "engine/app_releases.h"
#include "engine/onboarding.h"
#include "engine/ui.h"
#include "lumen_wire.h"
#include "wire_free.h"
#include "wire_reply_form.h"

namespace {

using lumen::FailureReply;
using lumen::Message;

}  // namespace

// The reply is positional: width first, then height, both as reals. The write below takes the same
// two values as named fields of its argument structure.
extern "C" void qxbgen_glowmere_wire__qxroot__api__ui__ui_config_read(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [] {
    const lumen::UiConfig config = lumen::root().ui().read();
    return Message::list({Message::real(config.windowWidth), Message::real(config.windowHeight)});
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__ui__ui_config_write(int64_t port,
                                                                       wire_cst_ui_config* config) {
  // Owns the argument tree until this function returns. Both fields are copied into `value`, and
  // the job captures that copy, so it holds no pointer into the tree.
  const auto owned = lumen::takeWire(config);
  const lumen::UiConfig value{owned->window_width, owned->window_height};
  // A failed write answers as an engine error, whereas a failed read above answers as a panic.
  // Success has no value to give back and answers null.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [value] {
    lumen::root().ui().write(value);
    return Message::null();
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__onboarding__read_onboarding_state(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [] {
    const lumen::OnboardingState state = lumen::root().onboarding().read();
    // The list has two entries in either case: a missing step is sent as null, so the reader can
    // rely on the positions.
    return Message::list(
        {Message::boolean(state.dismissed), state.step ? Message::text(*state.step) : Message::null()});
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__onboarding__write_onboarding_state(
    int64_t port, wire_cst_onboarding_state* state) {
  const auto owned = lumen::takeWire(state);
  // The optional step is turned into an engine value here, while `owned` still holds the tree it
  // points into.
  const lumen::OnboardingState value{owned->dismissed, lumen::wireOptText(owned->step)};
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [value] {
    lumen::root().onboarding().write(value);
    return Message::null();
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__app_releases__is_new_release(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return Message::boolean(lumen::root().releases().isNewRelease()); });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__app_releases__get_latest_release_version(int64_t port) {
  // The version and the notes come from static functions of AppReleases, so these two lambdas do
  // not go through the engine root, unlike the new-release check and the acknowledgement.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return Message::text(lumen::AppReleases::latestReleaseVersion()); });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__app_releases__get_new_release_notes(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return Message::text(lumen::AppReleases::newReleaseNotes()); });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__app_releases__acknowledge_release(int64_t port) {
  // Acknowledging runs inside the job, so a failure in it reaches the port as an engine error; the
  // null is posted after it has returned.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [] {
    lumen::root().releases().acknowledge();
    return Message::null();
  });
}
