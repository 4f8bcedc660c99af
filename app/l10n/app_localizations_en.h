/*
 * Declares the English variant of the interface text, with one const method per message overriding
 * a virtual of AppLocalizations, so code that holds the base type gets English strings through
 * virtual dispatch. Construction passes the tag "en" to the base, and the class adds no data
 * members of its own. Fixed labels take no argument, counted messages take a qint64, and messages
 * that embed outside text take it as a const QString reference. Results come back as QString by
 * value, and the calls need no particular order.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace glowmere {

// Being final, this class can't serve as the base of a regional variant; such a class has to
// derive from AppLocalizations directly. The override on each method ties it to the base: if a
// base virtual is renamed, retyped or removed, this header stops compiling until it is brought in
// line. A new pure virtual in the base makes this class abstract until it is overridden here too.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  // The tag must match the language of the texts, because implementations can pass the locale name
  // on to plural selection, as the French one does with localeName().
  AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

  QString cancelButtonLabel() const override;
  QString saveButtonLabel() const override;

  QString close() const override;
  QString remove() const override;

  QString importComplete() const override;
  QString importingFiles() const override;
  // Both arguments have the same type, so swapping them compiles silently and would turn file 2 of
  // 5 into file 5 of 2.
  QString importingFileOf(qint64 current, qint64 total) const override;
  // The file comes first and the error second; both are QString, so the compiler can't catch a
  // swapped call.
  QString errorImporting(const QString& file, const QString& error) const override;
  QString skip() const override;
  QString finish() const override;
  QString filesImported(qint64 count) const override;
  // The names arrive as one ready-made string, so the caller joins them and chooses the separator.
  // Nothing here ties count to the number of names in that string, so the caller keeps the two in
  // step.
  QString recordsReplaced(qint64 count, const QString& names) const override;

  QString okButtonLabel() const override;
  QString upToDate() const override;
  QString updateAvailable() const override;
  QString updateRequired() const override;
  QString updateFailed() const override;
  QString updateCheckFailed() const override;
  QString downloadingUpdate() const override;
  QString installingUpdate() const override;
  QString errorOccurredPleaseTryAgain() const override;
  QString updateMustBeInstalledFromFreshDownload() const override;
  QString versionNoLongerSupported() const override;
  QString updateReadyToInstall() const override;
  QString remindMeLater() const override;
  QString skipThisVersion() const override;
  QString download() const override;
  QString notNow() const override;
  QString restartNow() const override;
  QString retry() const override;

  // Takes the real count so that the choice between word forms stays with the translation. A
  // caller that tested for 1 itself would build one language's plural rule into the interface.
  QString scene(qint64 count) const override;
  QString fixture(qint64 count) const override;
  QString rename() const override;
  QString duplicate() const override;
  // The trailing underscore is needed because delete is a C++ keyword and can't name a method.
  QString delete_() const override;

  QString renameScenePlaceholder() const override;
  QString duplicateScenePlaceholder() const override;
  QString deleteSceneConfirmation() const override;

  QString addMidiBinding() const override;
  QString add() const override;
  QString pressMidiControllerButton() const override;
  // The channel is text, not a number, so any formatting of it is done by the caller before the
  // call.
  QString midiChannel(const QString& channel) const override;
  QString replaceMidiBinding(const QString& action) const override;

  // Settings: fixture devices, discovery and pairing.
  QString deviceNoun(qint64 count) const override;
  QString lightNoun(qint64 count) const override;
  QString deleteLabel() const override;
  QString deleteFixtureConfirmation() const override;
  QString modelLabel() const override;
  QString fpsLabel() const override;
  QString maxBrightnessLabel() const override;
  QString continueLabel() const override;
  // Current comes before total, in the same order as in importingFileOf.
  QString addingFixtureProgress(qint64 current, qint64 total) const override;
  QString pairingModeInstruction(const QString& name) const override;
  QString addingFixtureError(const QString& name, const QString& error) const override;
  QString fixturesAdded(qint64 count) const override;
  QString colorPaneTitle() const override;
  QString modifiedColorPaneTitle() const override;
  QString next() const override;
  QString create() const override;
  QString enterSceneName() const override;
  QString selectColorSchemeToLoad() const override;
  QString halfBeatTick() const override;
  QString blendLabel() const override;
  QString effectLabel() const override;
  QString filtersSection() const override;
  QString fixtureNamePlaceholder() const override;
  QString connectFixtureHint() const override;
  QString mappingStart() const override;
  QString mappingEnd() const override;
  QString addMappedDeviceTitle() const override;
  QString layer(qint64 count) const override;
  QString effectMixTitle() const override;
  QString loadFromLibrary() const override;
  QString saveToLibraryAs() const override;
  QString enterEffectMixName() const override;
  QString saveFailed() const override;
  QString selectEffectMixToLoad() const override;
  QString loadingReplacesEffectMix() const override;
  QString blankEffectMix() const override;
  QString load() const override;
  QString about() const override;
  QString inputDevice() const override;
  QString midiPortNoun(qint64 count) const override;
  QString midiBindingNoun(qint64 count) const override;
  QString addMidiPorts() const override;
  QString checkingForUpdate() const override;
  QString updateDownloaded() const override;
  QString acknowledgments() const override;
  QString back() const override;
  // Kept apart from parameter(), although a language may use the same word for both, as French
  // does with "Paramètre".
  QString settingNoun(qint64 count) const override;
  QString library() const override;
  QString audioDeviceNotConnected() const override;
  QString engineStartFailed() const override;
  QString welcomeTitle() const override;
  QString welcomeBody() const override;
  QString configureAudioTitle() const override;
  QString configureAudioBody() const override;
  QString audioConfiguredBody() const override;
  QString addFixtureDeviceTitle() const override;
  QString addFixtureDeviceBody() const override;
  QString fixtureDeviceAddedBody() const override;
  QString addFixtureTitle() const override;
  QString addFixtureBody() const override;
  QString fixtureAddedBody() const override;
  QString createSceneTitle() const override;
  QString createSceneBody() const override;
  QString addSceneFixtureBody() const override;
  QString selectEffectMixTitle() const override;
  QString selectEffectMixBody() const override;
  QString activateSceneTitle() const override;
  QString activateSceneBody() const override;
  QString enjoyTitle() const override;
  QString enjoyBody() const override;
  QString continueTutorialTitle() const override;
  QString continueTutorialQuestion() const override;
  QString dismiss() const override;
  QString undo() const override;
  // Separate from saveButtonLabel(), so a translation can word the two differently even where they
  // happen to match.
  QString save() const override;
  QString unsavedChanges() const override;
  QString saveChangesQuestion() const override;
  QString dontSave() const override;
  QString colorSchemeNamePlaceholder() const override;
  QString loadReplacesColorScheme() const override;
  QString loadEffectMixToFixture() const override;
  QString addParameterTitle() const override;
  QString parameterName() const override;
  QString parameterKindColor() const override;
  QString parameterKindInteger() const override;
  QString parameterKindFloat() const override;
  QString parameterKindBoolean() const override;
  QString parameter(qint64 count) const override;

  // The Library page.
  QString effectMixNoun(qint64 count) const override;
  QString effectNoun(qint64 count) const override;
  QString colorSchemeNoun(qint64 count) const override;
  QString exportLabel() const override;
  QString saveAs() const override;
  QString createEffectTitle() const override;
  QString enterEffectName() const override;
  QString deleteEffectConfirmation() const override;
  QString updateEmbedded() const override;
  QString updateEmbeddedWarning() const override;
  QString update() const override;
  QString createEffectMixTitle() const override;
  QString deleteEffectMixConfirmation() const override;
  QString createColorSchemeTitle() const override;
  QString deleteColorSchemeConfirmation() const override;
  QString exportFailed() const override;
};

}  // namespace glowmere
