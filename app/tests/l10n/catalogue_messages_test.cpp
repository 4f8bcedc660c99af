/*
 * Renders the whole catalogue from one table and looks for messages that come out empty, keep a
 * placeholder or lose the text they were given. Each table row pairs a member's name with a
 * function that calls it, so the first test can run through all of them in the same way, for two
 * languages and five counts. The second test keeps the table complete: it reads the catalogue's
 * header as text and compares the members declared there with the names in the table. A new
 * message therefore needs a row here before the tests pass again.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <vector>

#include "l10n/app_localizations.h"

// Every message of the catalogue, rendered in both languages with counts of each plural form and
// a marked text for each placeholder.
namespace glowmere {
namespace {

// Stands in for a file name, a device or any other text put into a message. It has to be something
// no translation contains, so that finding it in the result proves it was put in. It must also
// stay clear of what the leftover pattern looks for: with braces, a doubled quote, a per cent sign
// before a digit or a dollar sign before a letter in it, a correctly filled message would be
// reported as unfilled.
const QString kArgument = QStringLiteral("<<value>>");

// One row of the table. The members of the catalogue differ in their parameters, so each row wraps
// its call in a function of one common shape, and the test loop needs no knowledge of any single
// message.
struct CatalogueMessage {
  // Spelled exactly as the C++ member, since the second test compares it with the names found in
  // the header. That includes the trailing underscore of delete_, whose plain form is a keyword.
  // It also names the message in a failure.
  const char* name;
  // Receives the catalogue to render from and a count. Messages without a number ignore the count,
  // and those with two numbers, such as importingFileOf, are given the same one twice. The
  // catalogue comes in as a parameter, so one row serves both languages.
  std::function<QString(const AppLocalizations&, qint64)> render;
  // Whether it shows a text it is given.
  bool showsArgument;
};

// clang-format off
const std::vector<CatalogueMessage>& everyMessage() {
  // Built on the first call and kept for the rest of the run, so both tests read the same table
  // and the returned reference stays valid. To add a message, add one row with the member's name,
  // a call that fills every text parameter with kArgument and every number with the count, and
  // true if a text was passed. recordsReplaced shows both kinds in one call. The order of the rows
  // has no meaning for the tests. Formatting is switched off around the table to keep each row on
  // one line.
  static const std::vector<CatalogueMessage> messages = {
      {"cancelButtonLabel", [](const AppLocalizations& t, qint64) { return t.cancelButtonLabel(); }, false},
      {"saveButtonLabel", [](const AppLocalizations& t, qint64) { return t.saveButtonLabel(); }, false},
      {"close", [](const AppLocalizations& t, qint64) { return t.close(); }, false},
      {"remove", [](const AppLocalizations& t, qint64) { return t.remove(); }, false},
      {"importComplete", [](const AppLocalizations& t, qint64) { return t.importComplete(); }, false},
      {"importingFiles", [](const AppLocalizations& t, qint64) { return t.importingFiles(); }, false},
      {"importingFileOf", [](const AppLocalizations& t, qint64 count) { return t.importingFileOf(count, count); }, false},
      {"errorImporting", [](const AppLocalizations& t, qint64) { return t.errorImporting(kArgument, kArgument); }, true},
      {"skip", [](const AppLocalizations& t, qint64) { return t.skip(); }, false},
      {"finish", [](const AppLocalizations& t, qint64) { return t.finish(); }, false},
      {"filesImported", [](const AppLocalizations& t, qint64 count) { return t.filesImported(count); }, false},
      {"recordsReplaced", [](const AppLocalizations& t, qint64 count) { return t.recordsReplaced(count, kArgument); }, true},
      {"okButtonLabel", [](const AppLocalizations& t, qint64) { return t.okButtonLabel(); }, false},
      {"upToDate", [](const AppLocalizations& t, qint64) { return t.upToDate(); }, false},
      {"updateAvailable", [](const AppLocalizations& t, qint64) { return t.updateAvailable(); }, false},
      {"updateRequired", [](const AppLocalizations& t, qint64) { return t.updateRequired(); }, false},
      {"updateFailed", [](const AppLocalizations& t, qint64) { return t.updateFailed(); }, false},
      {"updateCheckFailed", [](const AppLocalizations& t, qint64) { return t.updateCheckFailed(); }, false},
      {"downloadingUpdate", [](const AppLocalizations& t, qint64) { return t.downloadingUpdate(); }, false},
      {"installingUpdate", [](const AppLocalizations& t, qint64) { return t.installingUpdate(); }, false},
      {"errorOccurredPleaseTryAgain", [](const AppLocalizations& t, qint64) { return t.errorOccurredPleaseTryAgain(); }, false},
      {"updateMustBeInstalledFromFreshDownload", [](const AppLocalizations& t, qint64) { return t.updateMustBeInstalledFromFreshDownload(); }, false},
      {"versionNoLongerSupported", [](const AppLocalizations& t, qint64) { return t.versionNoLongerSupported(); }, false},
      {"updateReadyToInstall", [](const AppLocalizations& t, qint64) { return t.updateReadyToInstall(); }, false},
      {"remindMeLater", [](const AppLocalizations& t, qint64) { return t.remindMeLater(); }, false},
      {"skipThisVersion", [](const AppLocalizations& t, qint64) { return t.skipThisVersion(); }, false},
      {"download", [](const AppLocalizations& t, qint64) { return t.download(); }, false},
      {"notNow", [](const AppLocalizations& t, qint64) { return t.notNow(); }, false},
      {"restartNow", [](const AppLocalizations& t, qint64) { return t.restartNow(); }, false},
      {"retry", [](const AppLocalizations& t, qint64) { return t.retry(); }, false},
      {"scene", [](const AppLocalizations& t, qint64 count) { return t.scene(count); }, false},
      {"fixture", [](const AppLocalizations& t, qint64 count) { return t.fixture(count); }, false},
      {"rename", [](const AppLocalizations& t, qint64) { return t.rename(); }, false},
      {"duplicate", [](const AppLocalizations& t, qint64) { return t.duplicate(); }, false},
      {"delete_", [](const AppLocalizations& t, qint64) { return t.delete_(); }, false},
      {"renameScenePlaceholder", [](const AppLocalizations& t, qint64) { return t.renameScenePlaceholder(); }, false},
      {"duplicateScenePlaceholder", [](const AppLocalizations& t, qint64) { return t.duplicateScenePlaceholder(); }, false},
      {"deleteSceneConfirmation", [](const AppLocalizations& t, qint64) { return t.deleteSceneConfirmation(); }, false},
      {"addMidiBinding", [](const AppLocalizations& t, qint64) { return t.addMidiBinding(); }, false},
      {"add", [](const AppLocalizations& t, qint64) { return t.add(); }, false},
      {"pressMidiControllerButton", [](const AppLocalizations& t, qint64) { return t.pressMidiControllerButton(); }, false},
      {"midiChannel", [](const AppLocalizations& t, qint64) { return t.midiChannel(kArgument); }, true},
      {"replaceMidiBinding", [](const AppLocalizations& t, qint64) { return t.replaceMidiBinding(kArgument); }, true},
      {"deviceNoun", [](const AppLocalizations& t, qint64 count) { return t.deviceNoun(count); }, false},
      {"lightNoun", [](const AppLocalizations& t, qint64 count) { return t.lightNoun(count); }, false},
      {"deleteLabel", [](const AppLocalizations& t, qint64) { return t.deleteLabel(); }, false},
      {"deleteFixtureConfirmation", [](const AppLocalizations& t, qint64) { return t.deleteFixtureConfirmation(); }, false},
      {"modelLabel", [](const AppLocalizations& t, qint64) { return t.modelLabel(); }, false},
      {"fpsLabel", [](const AppLocalizations& t, qint64) { return t.fpsLabel(); }, false},
      {"maxBrightnessLabel", [](const AppLocalizations& t, qint64) { return t.maxBrightnessLabel(); }, false},
      {"continueLabel", [](const AppLocalizations& t, qint64) { return t.continueLabel(); }, false},
      {"addingFixtureProgress", [](const AppLocalizations& t, qint64 count) { return t.addingFixtureProgress(count, count); }, false},
      {"pairingModeInstruction", [](const AppLocalizations& t, qint64) { return t.pairingModeInstruction(kArgument); }, true},
      {"addingFixtureError", [](const AppLocalizations& t, qint64) { return t.addingFixtureError(kArgument, kArgument); }, true},
      {"fixturesAdded", [](const AppLocalizations& t, qint64 count) { return t.fixturesAdded(count); }, false},
      {"colorPaneTitle", [](const AppLocalizations& t, qint64) { return t.colorPaneTitle(); }, false},
      {"modifiedColorPaneTitle", [](const AppLocalizations& t, qint64) { return t.modifiedColorPaneTitle(); }, false},
      {"next", [](const AppLocalizations& t, qint64) { return t.next(); }, false},
      {"create", [](const AppLocalizations& t, qint64) { return t.create(); }, false},
      {"enterSceneName", [](const AppLocalizations& t, qint64) { return t.enterSceneName(); }, false},
      {"selectColorSchemeToLoad", [](const AppLocalizations& t, qint64) { return t.selectColorSchemeToLoad(); }, false},
      {"halfBeatTick", [](const AppLocalizations& t, qint64) { return t.halfBeatTick(); }, false},
      {"blendLabel", [](const AppLocalizations& t, qint64) { return t.blendLabel(); }, false},
      {"effectLabel", [](const AppLocalizations& t, qint64) { return t.effectLabel(); }, false},
      {"filtersSection", [](const AppLocalizations& t, qint64) { return t.filtersSection(); }, false},
      {"fixtureNamePlaceholder", [](const AppLocalizations& t, qint64) { return t.fixtureNamePlaceholder(); }, false},
      {"connectFixtureHint", [](const AppLocalizations& t, qint64) { return t.connectFixtureHint(); }, false},
      {"mappingStart", [](const AppLocalizations& t, qint64) { return t.mappingStart(); }, false},
      {"mappingEnd", [](const AppLocalizations& t, qint64) { return t.mappingEnd(); }, false},
      {"addMappedDeviceTitle", [](const AppLocalizations& t, qint64) { return t.addMappedDeviceTitle(); }, false},
      {"layer", [](const AppLocalizations& t, qint64 count) { return t.layer(count); }, false},
      {"effectMixTitle", [](const AppLocalizations& t, qint64) { return t.effectMixTitle(); }, false},
      {"loadFromLibrary", [](const AppLocalizations& t, qint64) { return t.loadFromLibrary(); }, false},
      {"saveToLibraryAs", [](const AppLocalizations& t, qint64) { return t.saveToLibraryAs(); }, false},
      {"enterEffectMixName", [](const AppLocalizations& t, qint64) { return t.enterEffectMixName(); }, false},
      {"saveFailed", [](const AppLocalizations& t, qint64) { return t.saveFailed(); }, false},
      {"selectEffectMixToLoad", [](const AppLocalizations& t, qint64) { return t.selectEffectMixToLoad(); }, false},
      {"loadingReplacesEffectMix", [](const AppLocalizations& t, qint64) { return t.loadingReplacesEffectMix(); }, false},
      {"blankEffectMix", [](const AppLocalizations& t, qint64) { return t.blankEffectMix(); }, false},
      {"load", [](const AppLocalizations& t, qint64) { return t.load(); }, false},
      {"about", [](const AppLocalizations& t, qint64) { return t.about(); }, false},
      {"inputDevice", [](const AppLocalizations& t, qint64) { return t.inputDevice(); }, false},
      {"midiPortNoun", [](const AppLocalizations& t, qint64 count) { return t.midiPortNoun(count); }, false},
      {"midiBindingNoun", [](const AppLocalizations& t, qint64 count) { return t.midiBindingNoun(count); }, false},
      {"addMidiPorts", [](const AppLocalizations& t, qint64) { return t.addMidiPorts(); }, false},
      {"checkingForUpdate", [](const AppLocalizations& t, qint64) { return t.checkingForUpdate(); }, false},
      {"updateDownloaded", [](const AppLocalizations& t, qint64) { return t.updateDownloaded(); }, false},
      {"acknowledgments", [](const AppLocalizations& t, qint64) { return t.acknowledgments(); }, false},
      {"back", [](const AppLocalizations& t, qint64) { return t.back(); }, false},
      {"settingNoun", [](const AppLocalizations& t, qint64 count) { return t.settingNoun(count); }, false},
      {"library", [](const AppLocalizations& t, qint64) { return t.library(); }, false},
      {"audioDeviceNotConnected", [](const AppLocalizations& t, qint64) { return t.audioDeviceNotConnected(); }, false},
      {"engineStartFailed", [](const AppLocalizations& t, qint64) { return t.engineStartFailed(); }, false},
      {"welcomeTitle", [](const AppLocalizations& t, qint64) { return t.welcomeTitle(); }, false},
      {"welcomeBody", [](const AppLocalizations& t, qint64) { return t.welcomeBody(); }, false},
      {"configureAudioTitle", [](const AppLocalizations& t, qint64) { return t.configureAudioTitle(); }, false},
      {"configureAudioBody", [](const AppLocalizations& t, qint64) { return t.configureAudioBody(); }, false},
      {"audioConfiguredBody", [](const AppLocalizations& t, qint64) { return t.audioConfiguredBody(); }, false},
      {"addFixtureDeviceTitle", [](const AppLocalizations& t, qint64) { return t.addFixtureDeviceTitle(); }, false},
      {"addFixtureDeviceBody", [](const AppLocalizations& t, qint64) { return t.addFixtureDeviceBody(); }, false},
      {"fixtureDeviceAddedBody", [](const AppLocalizations& t, qint64) { return t.fixtureDeviceAddedBody(); }, false},
      {"addFixtureTitle", [](const AppLocalizations& t, qint64) { return t.addFixtureTitle(); }, false},
      {"addFixtureBody", [](const AppLocalizations& t, qint64) { return t.addFixtureBody(); }, false},
      {"fixtureAddedBody", [](const AppLocalizations& t, qint64) { return t.fixtureAddedBody(); }, false},
      {"createSceneTitle", [](const AppLocalizations& t, qint64) { return t.createSceneTitle(); }, false},
      {"createSceneBody", [](const AppLocalizations& t, qint64) { return t.createSceneBody(); }, false},
      {"addSceneFixtureBody", [](const AppLocalizations& t, qint64) { return t.addSceneFixtureBody(); }, false},
      {"selectEffectMixTitle", [](const AppLocalizations& t, qint64) { return t.selectEffectMixTitle(); }, false},
      {"selectEffectMixBody", [](const AppLocalizations& t, qint64) { return t.selectEffectMixBody(); }, false},
      {"activateSceneTitle", [](const AppLocalizations& t, qint64) { return t.activateSceneTitle(); }, false},
      {"activateSceneBody", [](const AppLocalizations& t, qint64) { return t.activateSceneBody(); }, false},
      {"enjoyTitle", [](const AppLocalizations& t, qint64) { return t.enjoyTitle(); }, false},
      {"enjoyBody", [](const AppLocalizations& t, qint64) { return t.enjoyBody(); }, false},
      {"continueTutorialTitle", [](const AppLocalizations& t, qint64) { return t.continueTutorialTitle(); }, false},
      {"continueTutorialQuestion", [](const AppLocalizations& t, qint64) { return t.continueTutorialQuestion(); }, false},
      {"dismiss", [](const AppLocalizations& t, qint64) { return t.dismiss(); }, false},
      {"undo", [](const AppLocalizations& t, qint64) { return t.undo(); }, false},
      {"save", [](const AppLocalizations& t, qint64) { return t.save(); }, false},
      {"unsavedChanges", [](const AppLocalizations& t, qint64) { return t.unsavedChanges(); }, false},
      {"saveChangesQuestion", [](const AppLocalizations& t, qint64) { return t.saveChangesQuestion(); }, false},
      {"dontSave", [](const AppLocalizations& t, qint64) { return t.dontSave(); }, false},
      {"colorSchemeNamePlaceholder", [](const AppLocalizations& t, qint64) { return t.colorSchemeNamePlaceholder(); }, false},
      {"loadReplacesColorScheme", [](const AppLocalizations& t, qint64) { return t.loadReplacesColorScheme(); }, false},
      {"loadEffectMixToFixture", [](const AppLocalizations& t, qint64) { return t.loadEffectMixToFixture(); }, false},
      {"addParameterTitle", [](const AppLocalizations& t, qint64) { return t.addParameterTitle(); }, false},
      {"parameterName", [](const AppLocalizations& t, qint64) { return t.parameterName(); }, false},
      {"parameterKindColor", [](const AppLocalizations& t, qint64) { return t.parameterKindColor(); }, false},
      {"parameterKindInteger", [](const AppLocalizations& t, qint64) { return t.parameterKindInteger(); }, false},
      {"parameterKindFloat", [](const AppLocalizations& t, qint64) { return t.parameterKindFloat(); }, false},
      {"parameterKindBoolean", [](const AppLocalizations& t, qint64) { return t.parameterKindBoolean(); }, false},
      {"parameter", [](const AppLocalizations& t, qint64 count) { return t.parameter(count); }, false},
      {"effectMixNoun", [](const AppLocalizations& t, qint64 count) { return t.effectMixNoun(count); }, false},
      {"effectNoun", [](const AppLocalizations& t, qint64 count) { return t.effectNoun(count); }, false},
      {"colorSchemeNoun", [](const AppLocalizations& t, qint64 count) { return t.colorSchemeNoun(count); }, false},
      {"exportLabel", [](const AppLocalizations& t, qint64) { return t.exportLabel(); }, false},
      {"saveAs", [](const AppLocalizations& t, qint64) { return t.saveAs(); }, false},
      {"createEffectTitle", [](const AppLocalizations& t, qint64) { return t.createEffectTitle(); }, false},
      {"enterEffectName", [](const AppLocalizations& t, qint64) { return t.enterEffectName(); }, false},
      {"deleteEffectConfirmation", [](const AppLocalizations& t, qint64) { return t.deleteEffectConfirmation(); }, false},
      {"updateEmbedded", [](const AppLocalizations& t, qint64) { return t.updateEmbedded(); }, false},
      {"updateEmbeddedWarning", [](const AppLocalizations& t, qint64) { return t.updateEmbeddedWarning(); }, false},
      {"update", [](const AppLocalizations& t, qint64) { return t.update(); }, false},
      {"createEffectMixTitle", [](const AppLocalizations& t, qint64) { return t.createEffectMixTitle(); }, false},
      {"deleteEffectMixConfirmation", [](const AppLocalizations& t, qint64) { return t.deleteEffectMixConfirmation(); }, false},
      {"createColorSchemeTitle", [](const AppLocalizations& t, qint64) { return t.createColorSchemeTitle(); }, false},
      {"deleteColorSchemeConfirmation", [](const AppLocalizations& t, qint64) { return t.deleteColorSchemeConfirmation(); }, false},
      {"exportFailed", [](const AppLocalizations& t, qint64) { return t.exportFailed(); }, false},
      {"replaceFileTitle", [](const AppLocalizations& t, qint64) { return t.replaceFileTitle(); }, false},
      {"replaceFileQuestion", [](const AppLocalizations& t, qint64) { return t.replaceFileQuestion(kArgument); }, true},
      {"replace", [](const AppLocalizations& t, qint64) { return t.replace(); }, false},
  };
  return messages;
}
// clang-format on

TEST(CatalogueMessages, EveryMessageRendersWholeInBothLanguages) {
  // A doubled quote is an escape of a message format shown as text; braces, a per cent sign and
  // a digit, or a dollar sign before a name are placeholders left unreplaced.
  const QRegularExpression leftover(QStringLiteral("''|\\{\\w*\\}|%\\d|\\$\\w"));
  // Each language is checked in full by itself, because a translation can lose a placeholder or a
  // plural form that the other one has. Together with the counts below, every row is rendered ten
  // times.
  for (const QLocale::Language language : {QLocale::English, QLocale::French}) {
    // The lookup throws for a language without a catalogue, so a language added to this list needs
    // its catalogue first.
    const AppLocalizations& texts = lookupAppLocalizations(QLocale(language));
    for (const CatalogueMessage& message : everyMessage()) {
      // 1 takes the singular in both languages, and 0 is singular in French but plural in English,
      // unless a message words it specially. 2 and 5 are plain plurals, and 1500 is large enough
      // for the short number format, as in 12K for 12345. A message that ignores the count gives
      // the same text five times, which costs little and spares the table another flag.
      for (const qint64 count : {0, 1, 2, 5, 1500}) {
        // Puts language, message and count on every failure below, for example "en scene 5".
        // Without it a failed check would only point at this loop, as all messages share the same
        // lines. The sum starts with a std::string, so the name, a plain C string, can be
        // appended.
        SCOPED_TRACE(texts.localeName().toStdString() + " " + message.name + " " + std::to_string(count));
        const QString text = message.render(texts, count);
        // Trimmed first, so a translation of nothing but spaces or line breaks fails like an empty
        // one.
        EXPECT_FALSE(text.trimmed().isEmpty());
        // Finds, for example, "{count}" or an empty "{}", "%1", "$name" and a doubled single
        // quote. A per cent sign followed by a space or by the end of the text is let through, and
        // so is a single apostrophe, which French needs in words like "l'importation". A dollar
        // sign directly before a digit does match, because a digit counts as a word character, so
        // a price written that way in a message would be reported. The text is printed with the
        // failure, as the trace only names the message.
        EXPECT_FALSE(leftover.match(text).hasMatch()) << text.toStdString();
        if (message.showsArgument) {
          // The whole argument must be there unchanged, so a message that cuts, escapes or recases
          // it fails. Where a row passes it for two parameters, as errorImporting does, one
          // occurrence is enough.
          EXPECT_TRUE(text.contains(kArgument)) << text.toStdString();
        }
      }
    }
  }
}

// Compares the table with the header in two steps: every declared member must have a row, and the
// two totals must agree. The first finds a forgotten message and names it; the second finds a row
// too many, which the first can't see.
TEST(CatalogueMessages, TheListHoldsEveryMemberOfTheCatalogue) {
  // The macro has to expand to a string literal with the header's path, since QStringLiteral
  // accepts nothing else. The file is read while the test runs, so it must be present at that path
  // on the machine that runs it, not just on the one that builds it.
  QFile header(QStringLiteral(GLOWMERE_CATALOGUE_HEADER));
  // Stops here if the header can't be opened, with the path in the message. Going on would search
  // an empty text and report a total of 0 members, which hides the real cause.
  ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << GLOWMERE_CATALOGUE_HEADER;
  const QString declarations = QString::fromUtf8(header.readAll());
  QSet<QString> listed;
  // A set makes the lookup below simple but swallows repeated names; the comparison of totals at
  // the end makes up for that.
  for (const CatalogueMessage& message : everyMessage()) listed.insert(QString::fromUtf8(message.name));
  // The header is matched as text, not parsed, so this relies on how its declarations are written:
  // "virtual QString", the name and the opening parenthesis on one line with single spaces
  // between. From "virtual QString delete_(" it captures "delete_". A declaration with another
  // return type, or broken across lines before the parenthesis, isn't counted. If such a message
  // has a row, the totals no longer agree and the test fails, so keep to this form in the header.
  const QRegularExpression member(QStringLiteral("virtual QString (\\w+)\\("));
  int members = 0;
  for (const QRegularExpressionMatch& match : member.globalMatch(declarations)) {
    // Counts declarations, not different names, so two overloads of one name would count as two
    // and need two rows.
    ++members;
    // An expectation, not an assertion, so that one run lists every member without a row.
    EXPECT_TRUE(listed.contains(match.captured(1))) << match.captured(1).toStdString() << " is not rendered";
  }
  // Catches a row entered twice. With members a, b and c and the rows a, a, b and c, each name is
  // found above, but 3 is not 4. It also catches a row whose member the pattern doesn't find in
  // the header. The size is cast because it is unsigned and the counter is not.
  EXPECT_EQ(members, static_cast<int>(everyMessage().size()));
}

}  // namespace
}  // namespace glowmere
