#include "l10n/app_localizations_fr.h"

#include "l10n/l10n_format.h"

namespace glowmere {

QString AppLocalizationsFr::cancelButtonLabel() const {
  return QStringLiteral("Annuler");
}

QString AppLocalizationsFr::saveButtonLabel() const {
  return QStringLiteral("Enregistrer");
}

QString AppLocalizationsFr::close() const {
  return QStringLiteral("Fermer");
}
QString AppLocalizationsFr::remove() const {
  return QStringLiteral("Supprimer");
}

QString AppLocalizationsFr::importComplete() const {
  return QStringLiteral("Importation terminée");
}
QString AppLocalizationsFr::importingFiles() const {
  return QStringLiteral("Importation des fichiers");
}
QString AppLocalizationsFr::importingFileOf(qint64 current, qint64 total) const {
  return QStringLiteral("Importation du fichier ") + number(current) + QStringLiteral(" sur ") +
         number(total);
}
QString AppLocalizationsFr::errorImporting(const QString& file, const QString& error) const {
  return QStringLiteral("Erreur lors de l'importation de ") + file + QStringLiteral(" : ") + error;
}
QString AppLocalizationsFr::skip() const {
  return QStringLiteral("Passer");
}
QString AppLocalizationsFr::finish() const {
  return QStringLiteral("Terminer");
}
QString AppLocalizationsFr::filesImported(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Aucun fichier importé."), QStringLiteral("1 fichier importé."),
                             number(count) + QStringLiteral(" fichiers importés.")});
}

}  // namespace glowmere
