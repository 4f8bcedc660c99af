#include "l10n/app_localizations_en.h"

#include "l10n/l10n_format.h"

namespace glowmere {

QString AppLocalizationsEn::cancelButtonLabel() const {
  return QStringLiteral("Cancel");
}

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
QString AppLocalizationsEn::importingFileOf(qint64 current, qint64 total) const {
  return QStringLiteral("Importing file ") + number(current) + QStringLiteral(" of ") + number(total);
}
QString AppLocalizationsEn::errorImporting(const QString& file, const QString& error) const {
  return QStringLiteral("Error importing ") + file + QStringLiteral(": ") + error;
}
QString AppLocalizationsEn::skip() const {
  return QStringLiteral("Skip");
}
QString AppLocalizationsEn::finish() const {
  return QStringLiteral("Finish");
}
QString AppLocalizationsEn::filesImported(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("No files imported."), QStringLiteral("1 file imported."),
                             number(count) + QStringLiteral(" files imported.")});
}

// Settings: fixture devices, discovery and pairing.
QString AppLocalizationsEn::deviceNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Device"), QStringLiteral("Device"), QStringLiteral("Devices")});
}
QString AppLocalizationsEn::fixtureNoun(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Fixture"), QStringLiteral("Fixture"), QStringLiteral("Fixtures")});
}
QString AppLocalizationsEn::lightNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Light"), QStringLiteral("Light"), QStringLiteral("Lights")});
}
QString AppLocalizationsEn::deleteLabel() const {
  return QStringLiteral("Delete");
}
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
QString AppLocalizationsEn::add() const {
  return QStringLiteral("Add");
}
QString AppLocalizationsEn::continueLabel() const {
  return QStringLiteral("Continue");
}
QString AppLocalizationsEn::addingFixtureProgress(qint64 current, qint64 total) const {
  return QStringLiteral("Adding fixture ") + number(current) + QStringLiteral(" of ") + number(total) +
         QStringLiteral(".");
}
QString AppLocalizationsEn::pairingModeInstruction(const QString& name) const {
  return QStringLiteral("Please put Nanoleaf ") + name +
         QStringLiteral(
             " into pairing\nmode by holding down the power for 5 seconds\nuntil the lights start flashing.");
}
QString AppLocalizationsEn::addingFixtureError(const QString& name, const QString& error) const {
  return QStringLiteral("Error adding fixture ") + name + QStringLiteral(": ") + error;
}
QString AppLocalizationsEn::fixturesAdded(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("No fixtures added."), QStringLiteral("Added 1 fixture."),
                             QStringLiteral("Added ") + number(count) + QStringLiteral(" fixtures.")});
}

}  // namespace glowmere
