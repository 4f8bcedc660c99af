#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

namespace glowmere {

// The catalogue of every text the application shows, one member per message. Each language is
// one immutable implementation; counts inside texts use the locale's compact number format.
class AppLocalizations {
 public:
  explicit AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // "en" or "fr": what plural selection and number formatting use.
  const QString& localeName() const { return localeName_; }

  // The catalogue for the locale a widget shows, as resolved by the delegate.
  static const AppLocalizations& of(const QWidget& widget);

  // The toolkit's labels of a plain Cancel button and a plain Save button.
  virtual QString cancelButtonLabel() const = 0;
  virtual QString saveButtonLabel() const = 0;

  virtual QString close() const = 0;
  virtual QString remove() const = 0;

  virtual QString importComplete() const = 0;
  virtual QString importingFiles() const = 0;
  virtual QString importingFileOf(qint64 current, qint64 total) const = 0;
  virtual QString errorImporting(const QString& file, const QString& error) const = 0;
  virtual QString skip() const = 0;
  virtual QString finish() const = 0;
  virtual QString filesImported(qint64 count) const = 0;
  // The stored records an import replaced, by name.
  virtual QString recordsReplaced(qint64 count, const QString& names) const = 0;

  // The update client's dialogs and alerts; okButtonLabel is the toolkit's OK.
  virtual QString okButtonLabel() const = 0;
  virtual QString upToDate() const = 0;
  virtual QString updateAvailable() const = 0;
  virtual QString updateRequired() const = 0;
  virtual QString updateFailed() const = 0;
  // A check that failed: nothing was downloaded or installed.
  virtual QString updateCheckFailed() const = 0;
  virtual QString downloadingUpdate() const = 0;
  virtual QString installingUpdate() const = 0;
  virtual QString errorOccurredPleaseTryAgain() const = 0;
  virtual QString updateMustBeInstalledFromFreshDownload() const = 0;
  virtual QString versionNoLongerSupported() const = 0;
  virtual QString updateReadyToInstall() const = 0;
  virtual QString remindMeLater() const = 0;
  virtual QString skipThisVersion() const = 0;
  virtual QString download() const = 0;
  virtual QString notNow() const = 0;
  virtual QString restartNow() const = 0;
  virtual QString retry() const = 0;

  // The plural words for the records the pages list.
  virtual QString scene(qint64 count) const = 0;
  virtual QString fixture(qint64 count) const = 0;
  // Commands on a record, shared by the pages' menus and dialogs.
  virtual QString rename() const = 0;
  virtual QString duplicate() const = 0;
  virtual QString delete_() const = 0;

  virtual QString renameScenePlaceholder() const = 0;
  virtual QString duplicateScenePlaceholder() const = 0;
  virtual QString deleteSceneConfirmation() const = 0;

  virtual QString addMidiBinding() const = 0;
  virtual QString add() const = 0;
  virtual QString pressMidiControllerButton() const = 0;
  virtual QString midiChannel(const QString& channel) const = 0;
  virtual QString replaceMidiBinding(const QString& action) const = 0;

  // Settings: fixture devices, discovery and pairing.
  virtual QString deviceNoun(qint64 count) const = 0;
  virtual QString lightNoun(qint64 count) const = 0;
  virtual QString deleteLabel() const = 0;
  virtual QString deleteFixtureConfirmation() const = 0;
  virtual QString modelLabel() const = 0;
  virtual QString fpsLabel() const = 0;
  virtual QString maxBrightnessLabel() const = 0;
  virtual QString continueLabel() const = 0;
  virtual QString addingFixtureProgress(qint64 current, qint64 total) const = 0;
  virtual QString pairingModeInstruction(const QString& name) const = 0;
  virtual QString addingFixtureError(const QString& name, const QString& error) const = 0;
  virtual QString fixturesAdded(qint64 count) const = 0;
  // colour editors and the create-scene dialog
  virtual QString colorPaneTitle() const = 0;
  virtual QString modifiedColorPaneTitle() const = 0;
  virtual QString next() const = 0;
  virtual QString create() const = 0;
  virtual QString enterSceneName() const = 0;
  virtual QString selectColorSchemeToLoad() const = 0;
  // effect-mix editors
  virtual QString halfBeatTick() const = 0;
  virtual QString blendLabel() const = 0;
  virtual QString effectLabel() const = 0;
  virtual QString filtersSection() const = 0;

  // Settings: fixtures and their mapping onto devices.
  virtual QString fixtureNamePlaceholder() const = 0;
  virtual QString connectFixtureHint() const = 0;
  virtual QString mappingStart() const = 0;
  virtual QString mappingEnd() const = 0;
  virtual QString addMappedDeviceTitle() const = 0;
  // the effect-mix pane and its loader
  virtual QString layer(qint64 count) const = 0;
  virtual QString effectMixTitle() const = 0;
  virtual QString loadFromLibrary() const = 0;
  virtual QString saveToLibraryAs() const = 0;
  virtual QString enterEffectMixName() const = 0;
  virtual QString saveFailed() const = 0;
  virtual QString selectEffectMixToLoad() const = 0;
  virtual QString loadingReplacesEffectMix() const = 0;
  virtual QString blankEffectMix() const = 0;
  virtual QString load() const = 0;

  // Settings page: its tabs and the audio input.
  virtual QString about() const = 0;
  virtual QString inputDevice() const = 0;
  // The MIDI tab and its add-ports dialog.
  virtual QString midiPortNoun(qint64 count) const = 0;
  virtual QString midiBindingNoun(qint64 count) const = 0;
  virtual QString addMidiPorts() const = 0;
  // The About tab: the update status and the open-source acknowledgements.
  virtual QString checkingForUpdate() const = 0;
  virtual QString updateDownloaded() const = 0;
  virtual QString acknowledgments() const = 0;
  virtual QString back() const = 0;
  // The frame: the home rail, the engine status box, the engine's start and the tutorial.
  virtual QString settingNoun(qint64 count) const = 0;
  virtual QString library() const = 0;
  virtual QString audioDeviceNotConnected() const = 0;
  virtual QString engineStartFailed() const = 0;
  virtual QString welcomeTitle() const = 0;
  virtual QString welcomeBody() const = 0;
  virtual QString configureAudioTitle() const = 0;
  virtual QString configureAudioBody() const = 0;
  virtual QString audioConfiguredBody() const = 0;
  virtual QString addFixtureDeviceTitle() const = 0;
  virtual QString addFixtureDeviceBody() const = 0;
  virtual QString fixtureDeviceAddedBody() const = 0;
  virtual QString addFixtureTitle() const = 0;
  virtual QString addFixtureBody() const = 0;
  virtual QString fixtureAddedBody() const = 0;
  virtual QString createSceneTitle() const = 0;
  virtual QString createSceneBody() const = 0;
  virtual QString addSceneFixtureBody() const = 0;
  virtual QString selectEffectMixTitle() const = 0;
  virtual QString selectEffectMixBody() const = 0;
  virtual QString activateSceneTitle() const = 0;
  virtual QString activateSceneBody() const = 0;
  virtual QString enjoyTitle() const = 0;
  virtual QString enjoyBody() const = 0;
  virtual QString continueTutorialTitle() const = 0;
  virtual QString continueTutorialQuestion() const = 0;
  virtual QString dismiss() const = 0;

  // The editing pages: title pane, unsaved-changes alert, colour scheme pane, scene editor.
  virtual QString undo() const = 0;
  virtual QString save() const = 0;
  virtual QString unsavedChanges() const = 0;
  virtual QString saveChangesQuestion() const = 0;
  virtual QString dontSave() const = 0;
  virtual QString colorSchemeNamePlaceholder() const = 0;
  virtual QString loadReplacesColorScheme() const = 0;
  virtual QString loadEffectMixToFixture() const = 0;

  // The Library's editors: the effect editor's parameters and the add-parameter dialog.
  virtual QString addParameterTitle() const = 0;
  virtual QString parameterName() const = 0;
  virtual QString parameterKindColor() const = 0;
  virtual QString parameterKindInteger() const = 0;
  virtual QString parameterKindFloat() const = 0;
  virtual QString parameterKindBoolean() const = 0;
  virtual QString parameter(qint64 count) const = 0;

  // The Library page: its tabs, lists, dialogs and alerts.
  virtual QString effectMixNoun(qint64 count) const = 0;
  virtual QString effectNoun(qint64 count) const = 0;
  virtual QString colorSchemeNoun(qint64 count) const = 0;
  virtual QString exportLabel() const = 0;
  virtual QString saveAs() const = 0;
  virtual QString createEffectTitle() const = 0;
  virtual QString enterEffectName() const = 0;
  virtual QString deleteEffectConfirmation() const = 0;
  virtual QString updateEmbedded() const = 0;
  virtual QString updateEmbeddedWarning() const = 0;
  virtual QString update() const = 0;
  virtual QString createEffectMixTitle() const = 0;
  virtual QString deleteEffectMixConfirmation() const = 0;
  virtual QString createColorSchemeTitle() const = 0;
  virtual QString deleteColorSchemeConfirmation() const = 0;
  virtual QString exportFailed() const = 0;
  virtual QString replaceFileTitle() const = 0;
  // The export's question before it writes over a file of this name.
  virtual QString replaceFileQuestion(const QString& fileName) const = 0;
  virtual QString replace() const = 0;

 protected:
  QString number(qint64 count) const;

 private:
  QString localeName_;
};

// The catalogue for a language code; any other language than English or French is a fault of
// the caller and throws std::invalid_argument.
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);

// Picks the catalogue for a locale: English and French by language alone, country and script
// ignored.
class AppLocalizationsDelegate {
 public:
  static QList<QLocale> supportedLocales();
  static bool isSupported(const QLocale& locale);
  static const AppLocalizations& load(const QLocale& locale) { return lookupAppLocalizations(locale); }
  static bool shouldReload() { return false; }
  // An unsupported locale settles on the first supported one, English.
  static const AppLocalizations& resolve(const QLocale& locale);
};

}  // namespace glowmere
