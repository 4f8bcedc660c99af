/*
 * Supplies the French interface text, one method per message. Fixed messages return a
 * QStringLiteral, whose characters are built into the program as UTF-16, so no conversion happens
 * at run time. Messages with inserted values are joined with + from literal pieces, with number()
 * turning integers into text. Most counted messages hand three word forms and localeName() to
 * l10n::selectPlural, which returns the one to show. The methods are const, change no state and
 * can be called in any order.
 */
#include "l10n/app_localizations_languages.h"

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

// Reads the same as delete_() and deleteLabel(), since French uses one verb for all three here.
// Changing the wording of one leaves the other two as they are.
QString AppLocalizationsFr::remove() const {
  return QStringLiteral("Supprimer");
}

QString AppLocalizationsFr::importComplete() const {
  return QStringLiteral("Importation terminée");
}

QString AppLocalizationsFr::importingFiles() const {
  return QStringLiteral("Importation des fichiers");
}

// For current 2 and total 5 this gives "Importation du fichier 2 sur 5". The spaces around the
// numbers belong to the literals, so trimming a literal would run words and digits together.
// Nothing checks that current is at most total; the values are shown as passed.
QString AppLocalizationsFr::importingFileOf(qint64 current, qint64 total) const {
  return QStringLiteral("Importation du fichier ") + number(current) + QStringLiteral(" sur ") +
         number(total);
}

// With file "a.json" and error "accès refusé" the result is "Erreur lors de l'importation de
// a.json : accès refusé". The space before the colon follows French typography. An empty error
// leaves the message ending in " : ".
QString AppLocalizationsFr::errorImporting(const QString& file, const QString& error) const {
  return QStringLiteral("Erreur lors de l'importation de ") + file + QStringLiteral(" : ") + error;
}

QString AppLocalizationsFr::skip() const {
  return QStringLiteral("Passer");
}

QString AppLocalizationsFr::finish() const {
  return QStringLiteral("Terminer");
}

// The three forms are listed in the order zero, one, other, and that order must be kept because
// the list carries no labels. They are the texts for 0 ("Aucun fichier importé."), for 1 ("1
// fichier importé.") and for a count such as 3 ("3 fichiers importés."). The whole list is built
// before the call, so number(count) runs even when its form isn't the one picked.
QString AppLocalizationsFr::filesImported(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Aucun fichier importé."), QStringLiteral("1 fichier importé."),
                             number(count) + QStringLiteral(" fichiers importés.")});
}

// The count isn't shown; it only decides whether the participle is singular or plural. A count of
// 1 with "Aube" gives "Remplacé : Aube", and 2 with "Aube, Nuit" gives "Remplacés : Aube, Nuit".
// The parentheses are essential: + binds tighter than ?:, so without them the names would be added
// only to the plural branch and vanish for a count of 1.
QString AppLocalizationsFr::recordsReplaced(qint64 count, const QString& names) const {
  return (count == 1 ? QStringLiteral("Remplacé : ") : QStringLiteral("Remplacés : ")) + names;
}

QString AppLocalizationsFr::okButtonLabel() const {
  return QStringLiteral("OK");
}

QString AppLocalizationsFr::upToDate() const {
  return QStringLiteral("À jour");
}

QString AppLocalizationsFr::updateAvailable() const {
  return QStringLiteral("Mise à jour disponible");
}

QString AppLocalizationsFr::updateRequired() const {
  return QStringLiteral("Mise à jour requise");
}

QString AppLocalizationsFr::updateFailed() const {
  return QStringLiteral("Échec de la mise à jour");
}

QString AppLocalizationsFr::updateCheckFailed() const {
  return QStringLiteral("Échec de la vérification des mises à jour.");
}

// The ellipsis is the single character U+2026, not three full stops, so a text search for "..."
// won't find this message.
QString AppLocalizationsFr::downloadingUpdate() const {
  return QStringLiteral("Téléchargement de la mise à jour…");
}

QString AppLocalizationsFr::installingUpdate() const {
  return QStringLiteral("Installation de la mise à jour…");
}

QString AppLocalizationsFr::errorOccurredPleaseTryAgain() const {
  return QStringLiteral("Une erreur s'est produite. Veuillez réessayer.");
}

QString AppLocalizationsFr::updateMustBeInstalledFromFreshDownload() const {
  return QStringLiteral("Cette mise à jour doit être installée à partir d'un nouveau téléchargement.");
}

QString AppLocalizationsFr::versionNoLongerSupported() const {
  return QStringLiteral("Cette version n'est plus prise en charge. Veuillez mettre à jour pour continuer.");
}

QString AppLocalizationsFr::updateReadyToInstall() const {
  return QStringLiteral("La mise à jour est prête à être installée.");
}

QString AppLocalizationsFr::remindMeLater() const {
  return QStringLiteral("Me le rappeler plus tard");
}

QString AppLocalizationsFr::skipThisVersion() const {
  return QStringLiteral("Ignorer cette version");
}

QString AppLocalizationsFr::download() const {
  return QStringLiteral("Télécharger");
}

QString AppLocalizationsFr::notNow() const {
  return QStringLiteral("Pas maintenant");
}

QString AppLocalizationsFr::restartNow() const {
  return QStringLiteral("Redémarrer maintenant");
}

QString AppLocalizationsFr::retry() const {
  return QStringLiteral("Réessayer");
}

// Returns the bare noun without the number, so a caller that wants "4 Scènes" adds the 4 itself.
// The zero and one entries are the same because French uses the singular for 0 as well as for 1.
QString AppLocalizationsFr::scene(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Scène"), QStringLiteral("Scène"), QStringLiteral("Scènes")});
}

// Follows the same pattern as scene(): singular text in the zero and one entries, plural in the
// last.
QString AppLocalizationsFr::fixture(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Luminaire"), QStringLiteral("Luminaire"), QStringLiteral("Luminaires")});
}

QString AppLocalizationsFr::rename() const {
  return QStringLiteral("Renommer");
}

QString AppLocalizationsFr::duplicate() const {
  return QStringLiteral("Dupliquer");
}

// The definition has to repeat the underscore of the declared name, as delete alone is a keyword.
QString AppLocalizationsFr::delete_() const {
  return QStringLiteral("Supprimer");
}

QString AppLocalizationsFr::renameScenePlaceholder() const {
  return QStringLiteral("Entrez un nom de scène");
}

QString AppLocalizationsFr::duplicateScenePlaceholder() const {
  return QStringLiteral("Entrez un nouveau nom de scène");
}

// The question refers to "cette scène" without naming it, so the surrounding interface has to make
// clear which scene is meant.
QString AppLocalizationsFr::deleteSceneConfirmation() const {
  return QStringLiteral("Êtes-vous sûr de vouloir supprimer cette scène ?");
}

QString AppLocalizationsFr::addMidiBinding() const {
  return QStringLiteral("Ajouter une liaison MIDI");
}

QString AppLocalizationsFr::add() const {
  return QStringLiteral("Ajouter");
}

QString AppLocalizationsFr::pressMidiControllerButton() const {
  return QStringLiteral("Appuyez sur le bouton de votre contrôleur MIDI pour l'associer à cette action.");
}

// The channel text is appended unchanged: "1" gives "Canal 1". An empty string leaves "Canal "
// with its trailing space.
QString AppLocalizationsFr::midiChannel(const QString& channel) const {
  return QStringLiteral("Canal ") + channel;
}

// The closing full stop is added here, so an action that ends in its own full stop would show two.
QString AppLocalizationsFr::replaceMidiBinding(const QString& action) const {
  return QStringLiteral("Cela remplacera l'association à ") + action + QStringLiteral(".");
}

// Settings: fixture devices, discovery and pairing.
QString AppLocalizationsFr::deviceNoun(qint64 count) const {
  // Singular for the zero and one entries, plural for the last. This word stands for the physical
  // hardware, as addFixtureDeviceBody() explains to the user.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Périphérique"), QStringLiteral("Périphérique"), QStringLiteral("Périphériques")});
}

// Gives its own noun for lights, distinct from the ones that deviceNoun() and fixture() return, so
// the three can't be swapped for each other in a label.
QString AppLocalizationsFr::lightNoun(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Lumière"), QStringLiteral("Lumière"), QStringLiteral("Lumières")});
}

QString AppLocalizationsFr::deleteLabel() const {
  return QStringLiteral("Supprimer");
}

// The text promises that deletion also removes the item from every scene that uses it, so it has
// to change if that behaviour does. The two adjacent literals are joined at compile time with
// nothing between them; the space after "scènes" is what keeps it apart from "qui".
QString AppLocalizationsFr::deleteFixtureConfirmation() const {
  return QStringLiteral(
      "Êtes-vous sûr de vouloir supprimer ce dispositif ? Cela le supprimera également de toutes les scènes "
      "qui l'utilisent.");
}

QString AppLocalizationsFr::modelLabel() const {
  return QStringLiteral("Modèle");
}

// "IPS" stands for "images par seconde", the French counterpart of frames per second.
QString AppLocalizationsFr::fpsLabel() const {
  return QStringLiteral("IPS");
}

QString AppLocalizationsFr::maxBrightnessLabel() const {
  return QStringLiteral("Luminosité maximale");
}

QString AppLocalizationsFr::continueLabel() const {
  return QStringLiteral("Continuer");
}

// Current 2 and total 3 give "Ajout du dispositif 2 sur 3." The sentence ends with a full stop,
// which importingFileOf() does not add, so a caller shouldn't append punctuation here.
QString AppLocalizationsFr::addingFixtureProgress(qint64 current, qint64 total) const {
  return QStringLiteral("Ajout du dispositif ") + number(current) + QStringLiteral(" sur ") + number(total) +
         QStringLiteral(".");
}

// The name is inserted in the first line of an instruction that the two \n characters split into
// three lines, so the widget showing it must accept multi-line text. The literal after the name
// starts with a space, which separates the name from "en mode d'appariement". The five seconds are
// part of the wording, not a value taken from the program.
QString AppLocalizationsFr::pairingModeInstruction(const QString& name) const {
  return QStringLiteral("Veuillez mettre Nanoleaf ") + name +
         QStringLiteral(
             " en mode d'appariement\nen maintenant le bouton d'alimentation enfoncé pendant 5 secondes\n"
             "jusqu'à ce que les lumières commencent à clignoter.");
}

// Built like errorImporting(), with the name first and the error after the colon. Both are
// inserted as given, without quoting or shortening, so a long error makes a long message.
QString AppLocalizationsFr::addingFixtureError(const QString& name, const QString& error) const {
  return QStringLiteral("Erreur lors de l'ajout du dispositif ") + name + QStringLiteral(" : ") + error;
}

// The plural form puts the number inside the sentence, so it needs a literal on each side: 3 gives
// "Ajout de 3 dispositifs." The one form spells its 1 out in the literal and has a different word
// order, which is why the forms can't be derived from one another by swapping the number.
QString AppLocalizationsFr::fixturesAdded(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Aucun dispositif ajouté."), QStringLiteral("1 dispositif ajouté."),
       QStringLiteral("Ajout de ") + number(count) + QStringLiteral(" dispositifs.")});
}

// The same word as parameterKindColor(), but for a title, so either can be reworded without
// touching the other.
QString AppLocalizationsFr::colorPaneTitle() const {
  return QStringLiteral("Couleur");
}

QString AppLocalizationsFr::modifiedColorPaneTitle() const {
  return QStringLiteral("Couleur modifiée");
}

QString AppLocalizationsFr::next() const {
  return QStringLiteral("Suivant");
}

QString AppLocalizationsFr::create() const {
  return QStringLiteral("Créer");
}

// Currently the same text as renameScenePlaceholder(). A change of wording meant for both prompts
// has to be made in both places.
QString AppLocalizationsFr::enterSceneName() const {
  return QStringLiteral("Entrez un nom de scène");
}

QString AppLocalizationsFr::selectColorSchemeToLoad() const {
  return QStringLiteral("Sélectionnez le schéma de couleurs à charger");
}

QString AppLocalizationsFr::halfBeatTick() const {
  return QStringLiteral("Demi");
}

QString AppLocalizationsFr::blendLabel() const {
  return QStringLiteral("Fusion");
}

QString AppLocalizationsFr::effectLabel() const {
  return QStringLiteral("Effet");
}

QString AppLocalizationsFr::filtersSection() const {
  return QStringLiteral("Filtres");
}

QString AppLocalizationsFr::fixtureNamePlaceholder() const {
  return QStringLiteral("Entrez un nom de fixture");
}

// The space that ends the first literal keeps "à" and "cette" apart once the compiler has joined
// the two pieces.
QString AppLocalizationsFr::connectFixtureHint() const {
  return QStringLiteral(
      "Pour connecter cette fixture à des lumières physiques, ajoutez des périphériques et mappez-les à "
      "cette fixture.");
}

QString AppLocalizationsFr::mappingStart() const {
  return QStringLiteral("Début");
}

QString AppLocalizationsFr::mappingEnd() const {
  return QStringLiteral("Fin");
}

QString AppLocalizationsFr::addMappedDeviceTitle() const {
  return QStringLiteral("Ajouter un périphérique mappé");
}

// Singular in the first two entries, plural in the last: 1 gives "Couche" and 5 gives "Couches".
QString AppLocalizationsFr::layer(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Couche"), QStringLiteral("Couche"), QStringLiteral("Couches")});
}

QString AppLocalizationsFr::effectMixTitle() const {
  return QStringLiteral("Mix d'effets");
}

QString AppLocalizationsFr::loadFromLibrary() const {
  return QStringLiteral("Charger depuis la bibliothèque");
}

QString AppLocalizationsFr::saveToLibraryAs() const {
  return QStringLiteral("Enregistrer dans la bibliothèque sous");
}

QString AppLocalizationsFr::enterEffectMixName() const {
  return QStringLiteral("Entrez un nom de mixage d'effets");
}

QString AppLocalizationsFr::saveFailed() const {
  return QStringLiteral("Échec de l'enregistrement");
}

QString AppLocalizationsFr::selectEffectMixToLoad() const {
  return QStringLiteral("Sélectionnez le mix d'effets à charger");
}

// Worded in the future tense, so it makes sense only while the load can still be called off.
// loadReplacesColorScheme() follows the same wording for colour schemes.
QString AppLocalizationsFr::loadingReplacesEffectMix() const {
  return QStringLiteral("Le chargement remplacera le mix d'effets actuel.");
}

QString AppLocalizationsFr::blankEffectMix() const {
  return QStringLiteral("Mix d'effets vide");
}

QString AppLocalizationsFr::load() const {
  return QStringLiteral("Charger");
}

// Settings page: its tabs and the audio input.
QString AppLocalizationsFr::about() const {
  return QStringLiteral("À propos");
}

QString AppLocalizationsFr::inputDevice() const {
  return QStringLiteral("Périphérique d'entrée");
}

// The MIDI tab and its add-ports dialog.
QString AppLocalizationsFr::midiPortNoun(qint64 count) const {
  // Here the zero entry is plural, unlike in scene(): the texts for 0, 1 and 2 are "Ports MIDI",
  // "Port MIDI" and "Ports MIDI". The zero form is therefore a choice made for each message, and
  // the first two entries can't be merged across the nouns. "MIDI" itself takes no plural ending.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Ports MIDI"), QStringLiteral("Port MIDI"), QStringLiteral("Ports MIDI")});
}

QString AppLocalizationsFr::midiBindingNoun(qint64 count) const {
  // Uses the plural for zero as midiPortNoun() does, so the two nouns read alike when there is
  // nothing to count.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Liaisons MIDI"), QStringLiteral("Liaison MIDI"), QStringLiteral("Liaisons MIDI")});
}

QString AppLocalizationsFr::addMidiPorts() const {
  return QStringLiteral("Ajouter des ports MIDI");
}

// The About tab: the update status and the open-source acknowledgements.
QString AppLocalizationsFr::checkingForUpdate() const {
  return QStringLiteral("Vérification des mises à jour...");
}

QString AppLocalizationsFr::updateDownloaded() const {
  return QStringLiteral("Mise à jour téléchargée");
}

QString AppLocalizationsFr::acknowledgments() const {
  return QStringLiteral("Reconnaissances");
}

QString AppLocalizationsFr::back() const {
  return QStringLiteral("Retour");
}

QString AppLocalizationsFr::settingNoun(qint64 count) const {
  // Returns the same forms as parameter(), because "Paramètre" covers both settings and effect
  // parameters in French.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Paramètre"), QStringLiteral("Paramètre"), QStringLiteral("Paramètres")});
}

QString AppLocalizationsFr::library() const {
  return QStringLiteral("Bibliothèque");
}

QString AppLocalizationsFr::audioDeviceNotConnected() const {
  return QStringLiteral("Périphérique audio non connecté.");
}

QString AppLocalizationsFr::engineStartFailed() const {
  return QStringLiteral("Le moteur d'éclairage n'a pas pu démarrer.");
}

QString AppLocalizationsFr::welcomeTitle() const {
  return QStringLiteral("Bienvenue dans Glowmere");
}

// The text announces audio, then fixtures, then a scene. The later tutorial messages lead the user
// through in that order, so reordering the steps means rewording this one as well.
QString AppLocalizationsFr::welcomeBody() const {
  return QStringLiteral(
      "Ce tutoriel vous guidera dans la configuration de votre audio, de vos fixtures et de votre scène "
      "initiale.");
}

QString AppLocalizationsFr::configureAudioTitle() const {
  return QStringLiteral("Configurer l'entrée audio");
}

// The advice on unused channels points to switches in the interface, so the wording depends on
// such controls being there.
QString AppLocalizationsFr::configureAudioBody() const {
  return QStringLiteral(
      "Commencez par configurer votre périphérique d'entrée audio. Si votre appareil comporte de nombreux "
      "canaux, veillez à désactiver ceux que vous n'utiliserez pas à l'aide des interrupteurs.");
}

// Names the next step, adding a device, inside the confirmation of this one. If another step were
// to follow audio setup, this sentence would be wrong.
QString AppLocalizationsFr::audioConfiguredBody() const {
  return QStringLiteral("Parfait ! Ajoutons maintenant un périphérique.");
}

QString AppLocalizationsFr::addFixtureDeviceTitle() const {
  return QStringLiteral("Ajouter un périphérique");
}

// Three literals are joined into one paragraph, each but the last ending in a space. The text
// tells the user to press a + button and says the step can be skipped and revisited later, so it
// has to stay in line with what the screen offers.
QString AppLocalizationsFr::addFixtureDeviceBody() const {
  return QStringLiteral(
      "Un périphérique est un appareil d'éclairage physique, comme une bande lumineuse ou une matrice. "
      "Utilisez le bouton + pour ajouter votre premier périphérique. Si vous passez cette étape, vous "
      "pourrez y revenir plus tard.");
}

// Confirms the device and leads on to the fixture step, carrying the tutorial order in the text as
// audioConfiguredBody() does.
QString AppLocalizationsFr::fixtureDeviceAddedBody() const {
  return QStringLiteral("Parfait ! Ajoutons maintenant une fixture.");
}

QString AppLocalizationsFr::addFixtureTitle() const {
  return QStringLiteral("Ajouter une fixture");
}

// Draws the distinction the tutorial relies on: a fixture is a virtual light that runs one effect
// and can be mapped to one or more devices, while a device is the physical unit described in
// addFixtureDeviceBody().
QString AppLocalizationsFr::addFixtureBody() const {
  return QStringLiteral(
      "Les fixtures sont des lumières virtuelles qui exécutent des effets dans vos scènes. Chaque fixture "
      "exécute un effet et peut être associée à un ou plusieurs périphériques. Utilisez le bouton + pour "
      "ajouter votre première fixture.");
}

// Leads on to scene creation, so it belongs after the fixture step and before createSceneTitle().
QString AppLocalizationsFr::fixtureAddedBody() const {
  return QStringLiteral("Parfait ! Créons maintenant une scène.");
}

QString AppLocalizationsFr::createSceneTitle() const {
  return QStringLiteral("Créer une scène");
}

// Covers two actions, creating the scene and adding a fixture to it; addSceneFixtureBody() then
// words the second one on its own.
QString AppLocalizationsFr::createSceneBody() const {
  return QStringLiteral(
      "Les scènes exécutent des effets sur vos fixtures. Utilisez le bouton + pour créer une nouvelle scène "
      "et y ajouter votre fixture.");
}

QString AppLocalizationsFr::addSceneFixtureBody() const {
  return QStringLiteral("Ajoutez une ou plusieurs fixtures à votre scène.");
}

QString AppLocalizationsFr::selectEffectMixTitle() const {
  return QStringLiteral("Sélectionner un mix d'effets");
}

// Assumes that a fixture is already in the scene, so it fits only after the addSceneFixtureBody()
// step.
QString AppLocalizationsFr::selectEffectMixBody() const {
  return QStringLiteral("Attribuez maintenant un mix d'effets à votre fixture.");
}

QString AppLocalizationsFr::activateSceneTitle() const {
  return QStringLiteral("Activer votre scène");
}

// Tells the user that physical lights follow a scene only once it is activated, and that an
// inactive scene can still be edited. The wording has to follow any change to that behaviour.
QString AppLocalizationsFr::activateSceneBody() const {
  return QStringLiteral(
      "Appuyez sur le bouton lecture pour activer votre scène. Vos lumières physiques correspondront alors à "
      "la scène. Si une scène n'est pas activée, vous pouvez tout de même la modifier. Cela vous permet de "
      "modifier les scènes avant de les rendre actives.");
}

QString AppLocalizationsFr::enjoyTitle() const {
  return QStringLiteral("Profitez de Glowmere");
}

QString AppLocalizationsFr::enjoyBody() const {
  return QStringLiteral("Vous connaissez maintenant les bases de Glowmere.");
}

QString AppLocalizationsFr::continueTutorialTitle() const {
  return QStringLiteral("Continuer le tutoriel");
}

QString AppLocalizationsFr::continueTutorialQuestion() const {
  return QStringLiteral("Voulez-vous continuer le tutoriel là où vous l'avez laissé?");
}

QString AppLocalizationsFr::dismiss() const {
  return QStringLiteral("Ignorer");
}

// French uses "Annuler" both for undoing and for cancelling, so this matches cancelButtonLabel().
// A screen showing both would carry two identical labels.
QString AppLocalizationsFr::undo() const {
  return QStringLiteral("Annuler");
}

// Matches saveButtonLabel(); the two stay separate methods and have to be edited separately.
QString AppLocalizationsFr::save() const {
  return QStringLiteral("Enregistrer");
}

QString AppLocalizationsFr::unsavedChanges() const {
  return QStringLiteral("Modifications non enregistrées");
}

QString AppLocalizationsFr::saveChangesQuestion() const {
  return QStringLiteral("Voulez-vous enregistrer vos modifications?");
}

QString AppLocalizationsFr::dontSave() const {
  return QStringLiteral("Ne pas enregistrer");
}

QString AppLocalizationsFr::colorSchemeNamePlaceholder() const {
  return QStringLiteral("Entrez un nouveau nom de schéma de couleurs");
}

QString AppLocalizationsFr::loadReplacesColorScheme() const {
  return QStringLiteral("Le chargement remplacera le schéma de couleurs actuel.");
}

QString AppLocalizationsFr::loadEffectMixToFixture() const {
  return QStringLiteral("Charger un mix d'effets sur ce luminaire.");
}

QString AppLocalizationsFr::addParameterTitle() const {
  return QStringLiteral("Ajouter un paramètre");
}

QString AppLocalizationsFr::parameterName() const {
  return QStringLiteral("Nom");
}

QString AppLocalizationsFr::parameterKindColor() const {
  return QStringLiteral("Couleur");
}

QString AppLocalizationsFr::parameterKindInteger() const {
  return QStringLiteral("Entier");
}

QString AppLocalizationsFr::parameterKindFloat() const {
  return QStringLiteral("Flottant");
}

QString AppLocalizationsFr::parameterKindBoolean() const {
  return QStringLiteral("Booléen");
}

// The entries hold the singular for zero and one, then the plural: 1 gives "Paramètre" and 2 gives
// "Paramètres".
QString AppLocalizationsFr::parameter(qint64 count) const {
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Paramètre"), QStringLiteral("Paramètre"), QStringLiteral("Paramètres")});
}

// The Library page.

QString AppLocalizationsFr::effectMixNoun(qint64 count) const {
  // "Mix" has the same spelling in the singular and the plural, so all three entries are identical
  // and the count doesn't alter the result. Going through selectPlural keeps the method in the
  // same shape as the nouns around it.
  return l10n::selectPlural(
      count, localeName(),
      {QStringLiteral("Mix d'effets"), QStringLiteral("Mix d'effets"), QStringLiteral("Mix d'effets")});
}

QString AppLocalizationsFr::effectNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Effet"), QStringLiteral("Effet"), QStringLiteral("Effets")});
}

// Only the head noun changes: "Schéma de couleurs" becomes "Schémas de couleurs", with "couleurs"
// plural in both. Adding an ending to the whole phrase would therefore not work.
QString AppLocalizationsFr::colorSchemeNoun(qint64 count) const {
  return l10n::selectPlural(count, localeName(),
                            {QStringLiteral("Schéma de couleurs"), QStringLiteral("Schéma de couleurs"),
                             QStringLiteral("Schémas de couleurs")});
}

QString AppLocalizationsFr::exportLabel() const {
  return QStringLiteral("Exporter");
}

QString AppLocalizationsFr::saveAs() const {
  return QStringLiteral("Enregistrer sous");
}

QString AppLocalizationsFr::createEffectTitle() const {
  return QStringLiteral("Créer un effet");
}

QString AppLocalizationsFr::enterEffectName() const {
  return QStringLiteral("Entrez un nouveau nom d'effet");
}

QString AppLocalizationsFr::deleteEffectConfirmation() const {
  return QStringLiteral("Êtes-vous sûr de vouloir supprimer cet effet ?");
}

QString AppLocalizationsFr::updateEmbedded() const {
  return QStringLiteral("Mettre à jour les effets intégrés");
}

// Spells out the consequences of the action named by updateEmbedded(): embedded effects change in
// scenes and in the library, and active scenes are recompiled. Carrying parameters over is
// described only as an attempt, so the text doesn't promise that their values survive.
QString AppLocalizationsFr::updateEmbeddedWarning() const {
  return QStringLiteral(
      "Cela mettra à jour tous les effets intégrés dans les scènes et dans la bibliothèque. Une tentative "
      "sera faite pour transitionner les paramètres. Toutes les scènes actives seront recompilées.");
}

QString AppLocalizationsFr::update() const {
  return QStringLiteral("Mettre à jour");
}

QString AppLocalizationsFr::createEffectMixTitle() const {
  return QStringLiteral("Créer un mix d'effets");
}

QString AppLocalizationsFr::deleteEffectMixConfirmation() const {
  return QStringLiteral("Êtes-vous sûr de vouloir supprimer ce mixage d'effets?");
}

QString AppLocalizationsFr::createColorSchemeTitle() const {
  return QStringLiteral("Créer un schéma de couleurs");
}

QString AppLocalizationsFr::deleteColorSchemeConfirmation() const {
  return QStringLiteral("Êtes-vous sûr de vouloir supprimer ce schéma de couleurs ?");
}

QString AppLocalizationsFr::exportFailed() const {
  return QStringLiteral("Échec de l'exportation");
}

QString AppLocalizationsFr::replaceFileTitle() const {
  return QStringLiteral("Remplacer le fichier");
}

// The file name opens the sentence, so the literal begins with a space: "show.json" gives
// "show.json existe déjà. Voulez-vous le remplacer ?". An empty name would leave the message
// starting with that space.
QString AppLocalizationsFr::replaceFileQuestion(const QString& fileName) const {
  return fileName + QStringLiteral(" existe déjà. Voulez-vous le remplacer ?");
}

QString AppLocalizationsFr::replace() const {
  return QStringLiteral("Remplacer");
}

}  // namespace glowmere
