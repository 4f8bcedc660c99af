/*
 * Maps an updater state to the title, body and buttons of the dialog, keeping nothing between
 * calls. updateDialogContent visits the state with ContentOf, where one overload per state picks
 * the texts and the actions. Buttons are listed with the ways out first and the primary one, if
 * there is one, last. States the user may not put off simply lack the ways out, so the rule lives
 * in the button list and not in a separate flag.
 */
#include "update/ui/update_dialog_content.h"

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

using Kind = UpdateDialogBody::Kind;

// The same in every language.
const QString kVersionPrefix = QStringLiteral("Version ");

// Made for a single visit; it refers to the texts without owning them, so it must not outlive
// them.
struct ContentOf {
  const AppLocalizations& texts;

  UpdateDialogButton secondary(const QString& label, UpdateDialogAction action) const {
    return {label, AppButtonStyle::secondary, action};
  }
  UpdateDialogButton primary(const QString& label, UpdateDialogAction action) const {
    return {label, AppButtonStyle::primary, action};
  }
  UpdateDialogButton close() const { return secondary(texts.close(), UpdateDialogAction::close); }

  UpdateDialogContent operator()(const UpdateIdle&) const { return waiting(); }
  UpdateDialogContent operator()(const UpdateChecking&) const { return waiting(); }

  // An optional update gets three buttons: later, skip and download. A mandatory one gets download
  // alone. Later only closes the dialog, while skip is an action of its own.
  UpdateDialogContent operator()(const UpdateAvailable& state) const {
    UpdateDialogContent content{
        texts.updateAvailable(), {Kind::message, kVersionPrefix + state.descriptor.version}, {}};
    if (!state.mandatory) {
      content.buttons.push_back(secondary(texts.remindMeLater(), UpdateDialogAction::close));
      content.buttons.push_back(secondary(texts.skipThisVersion(), UpdateDialogAction::skip));
    }
    content.buttons.push_back(primary(texts.download(), UpdateDialogAction::download));
    return content;
  }

  // A message carried by the state wins over the localized text; value_or falls back only when
  // there is none, so a present but empty message would be shown as it is.
  UpdateDialogContent operator()(const UpdateFreshInstallRequired& state) const {
    UpdateDialogContent content{
        texts.updateAvailable(),
        {Kind::message, state.freshInstall.message.value_or(texts.updateMustBeInstalledFromFreshDownload())},
        {}};
    if (!state.required) {
      content.buttons.push_back(close());
    }
    content.buttons.push_back(primary(texts.download(), UpdateDialogAction::freshDownload));
    return content;
  }

  // Has no way out under any condition, and its button carries startDownload, not the download
  // action of an ordinary offer.
  UpdateDialogContent operator()(const UpdateBlockedBySupportPolicy&) const {
    return {texts.updateRequired(),
            {Kind::message, texts.versionNoLongerSupported()},
            {primary(texts.download(), UpdateDialogAction::startDownload)}};
  }

  UpdateDialogContent operator()(const UpdateDownloading& state) const {
    UpdateDialogBody body{Kind::progress, texts.downloadingUpdate()};
    // Without a known total the progress keeps its default, which also avoids a division by zero.
    // With 30 of 120 bytes received it becomes 0.25; the casts keep the fraction that an integer
    // division would cut to 0.
    if (state.totalBytes > 0) {
      body.progress = static_cast<double>(state.receivedBytes) / static_cast<double>(state.totalBytes);
    }
    return {texts.updateAvailable(), body, {close()}};
  }

  UpdateDialogContent operator()(const UpdateReadyToInstall& state) const {
    UpdateDialogContent content{texts.updateAvailable(), {Kind::message, texts.updateReadyToInstall()}, {}};
    // A required install leaves only the restart button.
    if (!state.required) {
      content.buttons.push_back(secondary(texts.notNow(), UpdateDialogAction::close));
    }
    content.buttons.push_back(primary(texts.restartNow(), UpdateDialogAction::install));
    return content;
  }

  // No buttons at all: while the install runs, the dialog offers nothing to close, retry or
  // cancel.
  UpdateDialogContent operator()(const UpdateInstalling&) const {
    return {texts.updateAvailable(), {Kind::installing, texts.installingUpdate()}, {}};
  }

  UpdateDialogContent operator()(const UpdateFailed& state) const {
    // An install left for an administrator says so: no install goes ahead until a person settled the
    // folder. Retry downloads again, but the refused install's pending marker stays until the next start,
    // so within this session it ends here again; a restart after the settling lets the install through.
    UpdateDialogBody body{Kind::failed, state.leftForAdministrator ? texts.updateLeftForAdministrator()
                                                                   : texts.errorOccurredPleaseTryAgain()};
    // Kept apart from the message above, so the body carries both the localized sentence and the
    // description of this particular error.
    body.errorText = describeUpdateError(state.error);
    return {texts.updateFailed(), body, {close(), primary(texts.retry(), UpdateDialogAction::retry)}};
  }

  // Shared by the idle and checking states, which have no text of their own; closing is the only
  // choice.
  UpdateDialogContent waiting() const {
    return {texts.updateAvailable(), UpdateDialogBody(Kind::waiting), {close()}};
  }
};

}  // namespace

UpdateDialogContent updateDialogContent(const UpdateState& state, const AppLocalizations& texts) {
  // Every state type needs an overload in ContentOf, or this call does not compile.
  return std::visit(ContentOf{texts}, state);
}

}  // namespace glowmere::update
