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

// Settings: fixture devices, discovery and pairing.
QString AppLocalizationsFr::deviceNoun(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Périphérique"), QStringLiteral("Périphérique"), QStringLiteral("Périphériques")});
}
QString AppLocalizationsFr::fixtureNoun(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Luminaire"), QStringLiteral("Luminaire"), QStringLiteral("Luminaires")});
}
QString AppLocalizationsFr::lightNoun(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Lumière"), QStringLiteral("Lumière"), QStringLiteral("Lumières")});
}
QString AppLocalizationsFr::deleteLabel() const {
  return QStringLiteral("Supprimer");
}
QString AppLocalizationsFr::deleteFixtureConfirmation() const {
  return QStringLiteral(
      "Êtes-vous sûr de vouloir supprimer ce dispositif ? Cela le supprimera également de toutes les scènes "
      "qui l'utilisent.");
}
QString AppLocalizationsFr::modelLabel() const {
  return QStringLiteral("Modèle");
}
QString AppLocalizationsFr::fpsLabel() const {
  return QStringLiteral("IPS");
}
QString AppLocalizationsFr::maxBrightnessLabel() const {
  return QStringLiteral("Luminosité maximale");
}
QString AppLocalizationsFr::add() const {
  return QStringLiteral("Ajouter");
}
QString AppLocalizationsFr::continueLabel() const {
  return QStringLiteral("Continuer");
}
QString AppLocalizationsFr::addingFixtureProgress(qint64 current, qint64 total) const {
  return QStringLiteral("Ajout du dispositif ") + number(current) + QStringLiteral(" sur ") + number(total) +
         QStringLiteral(".");
}
QString AppLocalizationsFr::pairingModeInstruction(const QString& name) const {
  return QStringLiteral("Veuillez mettre Nanoleaf ") + name +
         QStringLiteral(
             " en mode d'appariement\nen maintenant le bouton d''alimentation enfoncé pendant 5 secondes\n"
             "jusqu'à ce que les lumières commencent à clignoter.");
}
QString AppLocalizationsFr::addingFixtureError(const QString& name, const QString& error) const {
  return QStringLiteral("Erreur lors de l''ajout du dispositif ") + name + QStringLiteral(" : ") + error;
}
QString AppLocalizationsFr::fixturesAdded(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Aucun dispositif ajouté."), QStringLiteral("1 dispositif ajouté."),
       QStringLiteral("Ajout de ") + number(count) + QStringLiteral(" dispositifs.")});
}

}  // namespace glowmere
