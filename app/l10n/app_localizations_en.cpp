/*
 * Holds the English wording of the application's messages. Most methods return one fixed text; the
 * others join their arguments to pieces of a sentence, so the word order is part of the code.
 * Counts inside a sentence go through number(), while messages that vary with a count pass three
 * complete texts to l10n::selectPlural, for zero, one and other counts in that order, along with
 * localeName(). No method changes any state, so a result depends only on the arguments and the
 * locale name. A message added to the catalogue as pure virtual needs an override here before this
 * class can be instantiated.
 */
#include "l10n/app_localizations_languages.h"

#include "l10n/l10n_format.h"

namespace glowmere {

QString AppLocalizationsEn::cancelButtonLabel() const {
  return QStringLiteral("Cancel");
}

// Same wording as save(), but a separate message: changing one leaves the other as it is.
QString AppLocalizationsEn::saveButtonLabel() const {
  return QStringLiteral("Save");
}

QString AppLocalizationsEn::close() const {
  return QStringLiteral("Close");
}

QString AppLocalizationsEn::remove() const {
  return QStringLiteral("Remove");
}

QString AppLocalizationsEn::importComplete() const {
  return QStringLiteral("Import Complete");
}

QString AppLocalizationsEn::importingFiles() const {
  return QStringLiteral("Importing Files");
}

// Both numbers are used as passed, so a caller that counts from zero has to add one: (1, 5) gives
// "Importing file 1 of 5" for the first file.
QString AppLocalizationsEn::importingFileOf(qint64 current, qint64 total) const {
  return QStringLiteral("Importing file ") + number(current) + QStringLiteral(" of ") + number(total);
}

// Both arguments go in verbatim: "a.json" and "disk full" give "Error importing a.json: disk
// full". The error is not translated here, and no full stop is added after it.
QString AppLocalizationsEn::errorImporting(const QString& file, const QString& error) const {
  return QStringLiteral("Error importing ") + file + QStringLiteral(": ") + error;
}

QString AppLocalizationsEn::skip() const {
  return QStringLiteral("Skip");
}

QString AppLocalizationsEn::finish() const {
  return QStringLiteral("Finish");
}

// Zero gives "No files imported.", one gives "1 file imported." and three gives "3 files
// imported." The last text is built before the choice is made, so number() runs for zero and one
// as well.
QString AppLocalizationsEn::filesImported(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("No files imported."), QStringLiteral("1 file imported."),
                             number(count) + QStringLiteral(" files imported.")});
}

// The count is left unnamed because the English wording is the same for one record and for many.
// The names arrive as one string, so the caller has already joined them.
QString AppLocalizationsEn::recordsReplaced(qint64, const QString& names) const {
  return QStringLiteral("Replaced: ") + names;
}

QString AppLocalizationsEn::okButtonLabel() const {
  return QStringLiteral("OK");
}

// Carries its own full stop, unlike the bare phrases of updateAvailable() and updateRequired(), so
// callers should not add punctuation.
QString AppLocalizationsEn::upToDate() const {
  return QStringLiteral("Up to date.");
}

QString AppLocalizationsEn::updateAvailable() const {
  return QStringLiteral("Update available");
}

QString AppLocalizationsEn::updateRequired() const {
  return QStringLiteral("Update required");
}

QString AppLocalizationsEn::updateFailed() const {
  return QStringLiteral("Update failed");
}

QString AppLocalizationsEn::updateCheckFailed() const {
  return QStringLiteral("Update check failed.");
}

// The ellipsis is a single non-ASCII character, here and in installingUpdate(), so this source has
// to be saved and compiled as UTF-8 for it to show correctly.
QString AppLocalizationsEn::downloadingUpdate() const {
  return QStringLiteral("Downloading update…");
}

QString AppLocalizationsEn::installingUpdate() const {
  return QStringLiteral("Installing update…");
}

QString AppLocalizationsEn::errorOccurredPleaseTryAgain() const {
  return QStringLiteral("An error occurred. Please try again.");
}

QString AppLocalizationsEn::updateMustBeInstalledFromFreshDownload() const {
  return QStringLiteral("This update must be installed from a fresh download.");
}

QString AppLocalizationsEn::versionNoLongerSupported() const {
  return QStringLiteral("This version is no longer supported. Please update to continue.");
}

QString AppLocalizationsEn::updateReadyToInstall() const {
  return QStringLiteral("The update is ready to install.");
}

QString AppLocalizationsEn::remindMeLater() const {
  return QStringLiteral("Remind me later");
}

QString AppLocalizationsEn::skipThisVersion() const {
  return QStringLiteral("Skip this version");
}

QString AppLocalizationsEn::download() const {
  return QStringLiteral("Download");
}

QString AppLocalizationsEn::notNow() const {
  return QStringLiteral("Not now");
}

QString AppLocalizationsEn::restartNow() const {
  return QStringLiteral("Restart now");
}

QString AppLocalizationsEn::retry() const {
  return QStringLiteral("Retry");
}

// Returns the word alone, without the number. Zero takes the singular here: 0 and 1 give "Scene",
// 2 gives "Scenes". A caller that wants the count in view has to add it.
QString AppLocalizationsEn::scene(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Scene"), QStringLiteral("Scene"), QStringLiteral("Scenes")});
}

// Follows scene(): the singular for zero and one, the plural from two on.
QString AppLocalizationsEn::fixture(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Fixture"), QStringLiteral("Fixture"), QStringLiteral("Fixtures")});
}

QString AppLocalizationsEn::rename() const {
  return QStringLiteral("Rename");
}

QString AppLocalizationsEn::duplicate() const {
  return QStringLiteral("Duplicate");
}

// The underscore is needed because delete is a C++ keyword; deleteLabel(), continueLabel() and
// exportLabel() avoid keywords with a suffix instead.
QString AppLocalizationsEn::delete_() const {
  return QStringLiteral("Delete");
}

// The same text is returned by duplicateScenePlaceholder() and enterSceneName(). They are separate
// messages, so a new wording has to be made in all three to keep the prompts alike.
QString AppLocalizationsEn::renameScenePlaceholder() const {
  return QStringLiteral("Enter a new scene name");
}

QString AppLocalizationsEn::duplicateScenePlaceholder() const {
  return QStringLiteral("Enter a new scene name");
}

QString AppLocalizationsEn::deleteSceneConfirmation() const {
  return QStringLiteral("Are you sure you want to delete this scene?");
}

QString AppLocalizationsEn::addMidiBinding() const {
  return QStringLiteral("Add MIDI Binding");
}

QString AppLocalizationsEn::add() const {
  return QStringLiteral("Add");
}

QString AppLocalizationsEn::pressMidiControllerButton() const {
  return QStringLiteral("Press the button on your MIDI controller to bind to this action.");
}

// The channel is already text, so no number formatting happens here: "3" gives "Channel 3".
QString AppLocalizationsEn::midiChannel(const QString& channel) const {
  return QStringLiteral("Channel ") + channel;
}

// The full stop is added after the action, so the action should come without one: "Play" gives
// "This will replace binding to Play."
QString AppLocalizationsEn::replaceMidiBinding(const QString& action) const {
  return QStringLiteral("This will replace binding to ") + action + QStringLiteral(".");
}

// Settings: fixture devices, discovery and pairing.
QString AppLocalizationsEn::deviceNoun(qint64 count) const {
  // Zero takes the singular, as in scene(): 0 gives "Device" and 2 gives "Devices".
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Device"), QStringLiteral("Device"), QStringLiteral("Devices")});
}

QString AppLocalizationsEn::lightNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Light"), QStringLiteral("Light"), QStringLiteral("Lights")});
}

// Same wording as delete_(), kept as its own message, so the two can be changed apart.
QString AppLocalizationsEn::deleteLabel() const {
  return QStringLiteral("Delete");
}

// Unlike the other delete questions, this one also announces a consequence, the removal from
// scenes. The sentence has to stay in step with what deleting a fixture really does.
QString AppLocalizationsEn::deleteFixtureConfirmation() const {
  return QStringLiteral(
      "Are you sure you want to delete this fixture? This will also remove it from all scenes that use it.");
}

QString AppLocalizationsEn::modelLabel() const {
  return QStringLiteral("Model");
}

QString AppLocalizationsEn::fpsLabel() const {
  return QStringLiteral("FPS");
}

QString AppLocalizationsEn::maxBrightnessLabel() const {
  return QStringLiteral("Max Brightness");
}

QString AppLocalizationsEn::continueLabel() const {
  return QStringLiteral("Continue");
}

// Reads like importingFileOf() but ends in a full stop: (2, 3) gives "Adding fixture 2 of 3." As
// there, the first fixture has to be passed as 1.
QString AppLocalizationsEn::addingFixtureProgress(qint64 current, qint64 total) const {
  return QStringLiteral("Adding fixture ") + number(current) + QStringLiteral(" of ") + number(total) +
         QStringLiteral(".");
}

QString AppLocalizationsEn::pairingModeInstruction(const QString& name) const {
  // The maker's name is part of the text, so the argument should not repeat it. The line breaks
  // are fixed in the literal, and a long name lengthens only the first line.
  return QStringLiteral("Please put Nanoleaf ") + name +
         QStringLiteral(
             " into pairing\nmode by holding down the power for 5 seconds\nuntil the lights start flashing.");
}

// Has the same shape as errorImporting(): the name, a colon and the error exactly as passed, with
// no closing full stop.
QString AppLocalizationsEn::addingFixtureError(const QString& name, const QString& error) const {
  return QStringLiteral("Error adding fixture ") + name + QStringLiteral(": ") + error;
}

// The number sits in the middle of the sentence, which is why whole sentences are passed and not
// just a noun: 0 gives "No fixtures added.", 1 gives "Added 1 fixture." and 4 gives "Added 4
// fixtures."
QString AppLocalizationsEn::fixturesAdded(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("No fixtures added."), QStringLiteral("Added 1 fixture."),
                             QStringLiteral("Added ") + number(count) + QStringLiteral(" fixtures.")});
}

// The catalogue is picked by language alone, so a British locale gets this American spelling too.
// parameterKindColor() returns the same word as a separate message.
QString AppLocalizationsEn::colorPaneTitle() const {
  return QStringLiteral("Color");
}

QString AppLocalizationsEn::modifiedColorPaneTitle() const {
  return QStringLiteral("Modified Color");
}

QString AppLocalizationsEn::next() const {
  return QStringLiteral("Next");
}

QString AppLocalizationsEn::create() const {
  return QStringLiteral("Create");
}

QString AppLocalizationsEn::enterSceneName() const {
  return QStringLiteral("Enter a new scene name");
}

QString AppLocalizationsEn::selectColorSchemeToLoad() const {
  return QStringLiteral("Select Color Scheme to Load");
}

QString AppLocalizationsEn::halfBeatTick() const {
  return QStringLiteral("Half");
}

QString AppLocalizationsEn::blendLabel() const {
  return QStringLiteral("Blend");
}

QString AppLocalizationsEn::effectLabel() const {
  return QStringLiteral("Effect");
}

QString AppLocalizationsEn::filtersSection() const {
  return QStringLiteral("Filters");
}

QString AppLocalizationsEn::fixtureNamePlaceholder() const {
  return QStringLiteral("Enter a fixture name");
}

QString AppLocalizationsEn::connectFixtureHint() const {
  return QStringLiteral(
      "To connect this fixture to physical lights, add fixture devices and map them to this fixture.");
}

QString AppLocalizationsEn::mappingStart() const {
  return QStringLiteral("Start");
}

QString AppLocalizationsEn::mappingEnd() const {
  return QStringLiteral("End");
}

QString AppLocalizationsEn::addMappedDeviceTitle() const {
  return QStringLiteral("Add Mapped Device");
}

QString AppLocalizationsEn::layer(qint64 count) const {
  // Zero takes the singular here too, so an empty list is headed by "Layer" if the caller passes
  // its size.
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Layer"), QStringLiteral("Layer"), QStringLiteral("Layers")});
}

QString AppLocalizationsEn::effectMixTitle() const {
  return QStringLiteral("Effect Mix");
}

QString AppLocalizationsEn::loadFromLibrary() const {
  return QStringLiteral("Load from Library");
}

QString AppLocalizationsEn::saveToLibraryAs() const {
  return QStringLiteral("Save to Library As");
}

QString AppLocalizationsEn::enterEffectMixName() const {
  return QStringLiteral("Enter a new effect mix name");
}

QString AppLocalizationsEn::saveFailed() const {
  return QStringLiteral("Save failed");
}

QString AppLocalizationsEn::selectEffectMixToLoad() const {
  return QStringLiteral("Select Effect Mix to Load");
}

// Worded like loadReplacesColorScheme() except for the noun; a change of tone belongs in both.
QString AppLocalizationsEn::loadingReplacesEffectMix() const {
  return QStringLiteral("Loading will replace the current effect mix.");
}

QString AppLocalizationsEn::blankEffectMix() const {
  return QStringLiteral("Blank Effect Mix");
}

QString AppLocalizationsEn::load() const {
  return QStringLiteral("Load");
}

// Settings page: its tabs and the audio input.
QString AppLocalizationsEn::about() const {
  return QStringLiteral("About");
}

QString AppLocalizationsEn::inputDevice() const {
  return QStringLiteral("Input Device");
}

// The MIDI tab and its add-ports dialog.
QString AppLocalizationsEn::midiPortNoun(qint64 count) const {
  // Zero takes the plural here, unlike deviceNoun() and scene(): 0 gives "MIDI Ports", 1 gives
  // "MIDI Port" and 2 gives "MIDI Ports". Copying the forms from one of those nouns would change
  // the text for an empty list.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("MIDI Ports"), QStringLiteral("MIDI Port"), QStringLiteral("MIDI Ports")});
}

QString AppLocalizationsEn::midiBindingNoun(qint64 count) const {
  // Zero takes the plural, as in midiPortNoun().
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("MIDI Bindings"), QStringLiteral("MIDI Binding"), QStringLiteral("MIDI Bindings")});
}

QString AppLocalizationsEn::addMidiPorts() const {
  return QStringLiteral("Add MIDI Ports");
}

// The About tab: the update status and the open-source acknowledgements.
QString AppLocalizationsEn::checkingForUpdate() const {
  // Ends in three separate full stops, not the single ellipsis character of downloadingUpdate(),
  // so a search for one form does not find the other.
  return QStringLiteral("Checking for update...");
}

QString AppLocalizationsEn::updateDownloaded() const {
  return QStringLiteral("Update downloaded");
}

QString AppLocalizationsEn::acknowledgments() const {
  return QStringLiteral("Acknowledgments");
}

QString AppLocalizationsEn::back() const {
  return QStringLiteral("Back");
}

QString AppLocalizationsEn::settingNoun(qint64 count) const {
  // Back to the singular for zero: 0 and 1 give "Setting".
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Setting"), QStringLiteral("Setting"), QStringLiteral("Settings")});
}

QString AppLocalizationsEn::library() const {
  return QStringLiteral("Library");
}

QString AppLocalizationsEn::audioDeviceNotConnected() const {
  return QStringLiteral("Audio device not connected.");
}

QString AppLocalizationsEn::engineStartFailed() const {
  return QStringLiteral("The light engine could not be started.");
}

// The application's name is written out here and again in enjoyTitle() and enjoyBody(), so
// renaming it means editing all three.
QString AppLocalizationsEn::welcomeTitle() const {
  return QStringLiteral("Welcome to Glowmere");
}

// Names the stages in the order the later tutorial texts follow: audio, fixtures, then the scene.
QString AppLocalizationsEn::welcomeBody() const {
  return QStringLiteral(
      "This tutorial will guide you through setting up your audio, light fixtures, and initial scene.");
}

QString AppLocalizationsEn::configureAudioTitle() const {
  return QStringLiteral("Configure Audio Input");
}

QString AppLocalizationsEn::configureAudioBody() const {
  // The compiler joins the adjacent literals into one string with nothing between them. The space
  // before the closing quote is therefore needed, or "the" and "ones" would run together. No line
  // break is added either, so wrapping is left to whatever shows the text.
  return QStringLiteral(
      "First, configure your audio input device. If your device has many channels, make sure to disable the "
      "ones you aren't going to use with the toggles.");
}

// Announces the next step by name, as do fixtureDeviceAddedBody() and fixtureAddedBody(). The
// order audio, fixture device, fixture, scene is thus fixed in the wording, and moving a step
// means rewriting these texts.
QString AppLocalizationsEn::audioConfiguredBody() const {
  return QStringLiteral("Great! Next let's add a fixture device.");
}

QString AppLocalizationsEn::addFixtureDeviceTitle() const {
  return QStringLiteral("Add a Fixture Device");
}

QString AppLocalizationsEn::addFixtureDeviceBody() const {
  // Refers to the + button by its sign, as addFixtureBody() and createSceneBody() do; if that
  // button changes its look, all three texts have to follow.
  return QStringLiteral(
      "A fixture device is a physical light device, like a light strip or array. Use the + button to add "
      "your first fixture device. If you skip this step you can come back to it later.");
}

QString AppLocalizationsEn::fixtureDeviceAddedBody() const {
  return QStringLiteral("Great! Next let's add a fixture.");
}

QString AppLocalizationsEn::addFixtureTitle() const {
  return QStringLiteral("Add a Fixture");
}

// Fixes the two terms the tutorial relies on: a fixture is a virtual light that runs one effect,
// while a fixture device is the physical light it maps to. Keep them apart when rewording, since
// each has its own step.
QString AppLocalizationsEn::addFixtureBody() const {
  return QStringLiteral(
      "Fixtures are virtual lights that run effects in your scenes. Each fixture runs one effect and can map "
      "to one or more physical devices. Use the + button to add your first fixture.");
}

QString AppLocalizationsEn::fixtureAddedBody() const {
  return QStringLiteral("Great! Next let's create a scene.");
}

QString AppLocalizationsEn::createSceneTitle() const {
  return QStringLiteral("Create a Scene");
}

QString AppLocalizationsEn::createSceneBody() const {
  return QStringLiteral(
      "Scenes run effects on your fixtures. Use the + button to create a new scene and add your fixture to "
      "it.");
}

QString AppLocalizationsEn::addSceneFixtureBody() const {
  return QStringLiteral("Add one or more fixture to your scene.");
}

QString AppLocalizationsEn::selectEffectMixTitle() const {
  return QStringLiteral("Select an Effect Mix");
}

QString AppLocalizationsEn::selectEffectMixBody() const {
  return QStringLiteral("Now assign an effect mix to your fixture.");
}

QString AppLocalizationsEn::activateSceneTitle() const {
  return QStringLiteral("Activate your Scene");
}

// Tells the user that a scene can be edited without being active and reaches the physical lights
// only once activated. The text depends on that behaviour and on the button being a play button.
QString AppLocalizationsEn::activateSceneBody() const {
  return QStringLiteral(
      "Press the play button to activate your scene. This will make your physical lights match the scene. If "
      "a scene is not activated you can still edit it. This is so that you can edit scenes before making "
      "them live.");
}

QString AppLocalizationsEn::enjoyTitle() const {
  return QStringLiteral("Enjoy Glowmere");
}

QString AppLocalizationsEn::enjoyBody() const {
  return QStringLiteral("You now know the basics of using Glowmere.");
}

QString AppLocalizationsEn::continueTutorialTitle() const {
  return QStringLiteral("Continue Tutorial");
}

// Promises to resume at the point reached before, so it fits only where the tutorial's progress
// has been kept.
QString AppLocalizationsEn::continueTutorialQuestion() const {
  return QStringLiteral("Do you want to continue the tutorial where you left off?");
}

QString AppLocalizationsEn::dismiss() const {
  return QStringLiteral("Dismiss");
}

QString AppLocalizationsEn::undo() const {
  return QStringLiteral("Undo");
}

QString AppLocalizationsEn::save() const {
  return QStringLiteral("Save");
}

QString AppLocalizationsEn::unsavedChanges() const {
  return QStringLiteral("Unsaved Changes");
}

QString AppLocalizationsEn::saveChangesQuestion() const {
  return QStringLiteral("Do you want to save your changes?");
}

// The plain ASCII apostrophe is used here and in the tutorial texts; keep to it so that searches
// and comparisons match.
QString AppLocalizationsEn::dontSave() const {
  return QStringLiteral("Don't Save");
}

QString AppLocalizationsEn::colorSchemeNamePlaceholder() const {
  return QStringLiteral("Enter a new color scheme name");
}

QString AppLocalizationsEn::loadReplacesColorScheme() const {
  return QStringLiteral("Loading will replace the current color scheme.");
}

QString AppLocalizationsEn::loadEffectMixToFixture() const {
  return QStringLiteral("Load an effect mix to this fixture.");
}

QString AppLocalizationsEn::addParameterTitle() const {
  return QStringLiteral("Add Parameter");
}

QString AppLocalizationsEn::parameterName() const {
  return QStringLiteral("Name");
}

QString AppLocalizationsEn::parameterKindColor() const {
  return QStringLiteral("Color");
}

QString AppLocalizationsEn::parameterKindInteger() const {
  return QStringLiteral("Integer");
}

QString AppLocalizationsEn::parameterKindFloat() const {
  return QStringLiteral("Float");
}

QString AppLocalizationsEn::parameterKindBoolean() const {
  return QStringLiteral("Boolean");
}

QString AppLocalizationsEn::parameter(qint64 count) const {
  // Singular for zero and one: an effect with no parameters gives "Parameter", one with three
  // gives "Parameters".
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Parameter"), QStringLiteral("Parameter"), QStringLiteral("Parameters")});
}

// The Library page.

QString AppLocalizationsEn::effectMixNoun(qint64 count) const {
  // The plural is "Effect Mixes", which adding an "s" to the singular would not produce; passing
  // complete words for each form avoids such a rule.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Effect Mix"), QStringLiteral("Effect Mix"), QStringLiteral("Effect Mixes")});
}

QString AppLocalizationsEn::effectNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Effect"), QStringLiteral("Effect"), QStringLiteral("Effects")});
}

QString AppLocalizationsEn::colorSchemeNoun(qint64 count) const {
  // Only the second word changes, so the whole phrase is given for each form: 1 gives "Color
  // Scheme" and 2 gives "Color Schemes".
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Color Scheme"), QStringLiteral("Color Scheme"), QStringLiteral("Color Schemes")});
}

QString AppLocalizationsEn::exportLabel() const {
  return QStringLiteral("Export");
}

QString AppLocalizationsEn::saveAs() const {
  return QStringLiteral("Save As");
}

QString AppLocalizationsEn::createEffectTitle() const {
  return QStringLiteral("Create Effect");
}

QString AppLocalizationsEn::enterEffectName() const {
  return QStringLiteral("Enter a new effect name");
}

// Shares its sentence with the questions for scenes, effect mixes and color schemes; only the noun
// differs, so reword the four together.
QString AppLocalizationsEn::deleteEffectConfirmation() const {
  return QStringLiteral("Are you sure you want to delete this effect?");
}

QString AppLocalizationsEn::updateEmbedded() const {
  return QStringLiteral("Update Embedded");
}

// States three effects of the command: embedded effects are updated in scenes and in the library,
// parameters are carried over as far as possible, and live scenes are recompiled. If the command
// comes to do more or less than that, this warning has to change with it.
QString AppLocalizationsEn::updateEmbeddedWarning() const {
  return QStringLiteral(
      "This will update all embedded effects in scenes and in the library. Best effort will be made to "
      "transition parameters. All live scenes will be recompiled.");
}

QString AppLocalizationsEn::update() const {
  return QStringLiteral("Update");
}

QString AppLocalizationsEn::createEffectMixTitle() const {
  return QStringLiteral("Create Effect Mix");
}

QString AppLocalizationsEn::deleteEffectMixConfirmation() const {
  return QStringLiteral("Are you sure you want to delete this effect mix?");
}

QString AppLocalizationsEn::createColorSchemeTitle() const {
  return QStringLiteral("Create Color Scheme");
}

QString AppLocalizationsEn::deleteColorSchemeConfirmation() const {
  return QStringLiteral("Are you sure you want to delete this color scheme?");
}

QString AppLocalizationsEn::exportFailed() const {
  return QStringLiteral("Export failed");
}

QString AppLocalizationsEn::replaceFileTitle() const {
  return QStringLiteral("Replace File");
}

// The file name opens the sentence and is shown as passed, without quotes: "show.json" gives
// "show.json already exists. Do you want to replace it?" A full path would be shown in full, so
// the caller decides how much of it the user sees.
QString AppLocalizationsEn::replaceFileQuestion(const QString& fileName) const {
  return fileName + QStringLiteral(" already exists. Do you want to replace it?");
}

QString AppLocalizationsEn::replace() const {
  return QStringLiteral("Replace");
}

}  // namespace glowmere
