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

QString AppLocalizationsEn::scene(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Scene"), QStringLiteral("Scene"), QStringLiteral("Scenes")});
}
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
QString AppLocalizationsEn::delete_() const {
  return QStringLiteral("Delete");
}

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
QString AppLocalizationsEn::midiChannel(const QString& channel) const {
  return QStringLiteral("Channel ") + channel;
}
QString AppLocalizationsEn::replaceMidiBinding(const QString& action) const {
  return QStringLiteral("This will replace binding to ") + action + QStringLiteral(".");
}

}  // namespace glowmere
