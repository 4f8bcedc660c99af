/*
 * Joins a list controller for the engine's effect mixes to the list panel and the mix editor, and
 * moves mixes to and from files. rebuild() fills panel and editor from the controller's state; it
 * runs at construction, on a language change and as the controller's callback. The rows hold light
 * EffectMixItem records while the selection is a whole EffectMix, so an export first reads the mix
 * by its id.
 */
#include "pages/library/effect_mixes.h"

#include <QEvent>
#include <QPointer>

#include "kit/l10n/app_localizations.h"
#include "pages/library/library_exchange.h"

namespace glowmere {

using engine::EffectMix;
using engine::EffectMixItem;

// The colour scheme is asked of the engine once, and each rebuild() hands it to the editor, so
// going from mix to mix does not change it. It has to be there before the first rebuild().
EffectMixes::EffectMixes(LibraryEngine engine, QWidget* parent)
    : LibraryListPage({.width = 200,
                       .onCreate = [this] { createEffectMix(); },
                       .onImport = [this] { importEffectMixes(); }},
                      QStringLiteral("Select an effect mix to edit"), parent),
      engine_(engine),
      colorScheme_(engine.colors.qxrootApiEffectColorEffectColorSchemeCreate()),
      list_(std::make_unique<EffectMixListController>(
          effectMixListRules(engine.mixes), [this] { return requestNavigation(); }, [this] { rebuild(); })) {
  rebuild();
  list_->refreshUnawaited();
}

void EffectMixes::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void EffectMixes::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  panel()->setHeading(texts.effectMixNoun(2));
  panel()->setRows(rowsOf<EffectMixItem, EffectMix>(
      *list_, &AppLocalizations::enterEffectMixName, &AppLocalizations::deleteEffectMixConfirmation,
      [this](const EffectMixItem& item) {
        // The entry keeps its own copy of the item, so it does not depend on the controller's list
        // staying the same until it is tapped.
        return std::vector<AppPulldownButtonItem>{{AppLocalizations::of(*this).exportLabel(), [this, item] {
                                                     runDetached(exportEffectMix(item),
                                                                 QStringLiteral("Exporting an effect mix"));
                                                   }}};
      }));
  const std::optional<EffectMix>& selected = list_->selected();
  if (!selected) {
    showEditor(nullptr);
    return;
  }
  // The edited mix itself goes to the controller through editorChanged(), where the colour schemes
  // page only asks for a new read.
  EffectMixEditor::Params params{.effectMix = *selected,
                                 .colorScheme = colorScheme_,
                                 .onChanged = [this](const EffectMix& mix) { list_->editorChanged(mix); }};
  if (editor_) {
    editor_->setParams(std::move(params));
  } else {
    // The engine modules are passed only here, at creation; later selections reach the same editor
    // through setParams().
    editor_ = new EffectMixEditor(
        {engine_.effects, engine_.colors, engine_.transforms, engine_.mixes, engine_.previews},
        std::move(params));
    showEditor(editor_);
  }
}

void EffectMixes::createEffectMix() {
  askForName(
      &AppLocalizations::createEffectMixTitle, &AppLocalizations::create,
      &AppLocalizations::enterEffectMixName, [this](QString name) { return list_->create(std::move(name)); },
      QStringLiteral("Creating an effect mix"));
}

QCoro::Task<> EffectMixes::exportEffectMix(EffectMixItem item) {
  // This function awaits nothing and returns the task of exportToFile(), so its parameters and
  // locals may be gone while the task runs. The callbacks therefore copy the id and refer to the
  // engine's module rather than to anything local.
  engine::EffectMixApi& mixes = engine_.mixes;
  return exportToFile<EffectMix>(
      this, engine_.files, item.name, QString::fromLatin1(kExtension),
      [&mixes, id = item.id] { return mixes.qxrootApiEffectMixEffectMixRead(id); },
      [&mixes](const EffectMix& mix, const QString& path) {
        return mixes.qxrootApiEffectMixEffectMixWriteToFile(mix, path);
      });
}

void EffectMixes::importEffectMixes() {
  engine::EffectMixApi& mixes = engine_.mixes;
  // The closing callback may come after the page is gone, hence the guarded pointer; the other
  // callbacks use only the engine's module.
  const QPointer<EffectMixes> self(this);
  importFromFiles<EffectMix, EffectMixItem>(
      this, engine_.files, QString::fromLatin1(kChooserTitle), QString::fromLatin1(kExtension),
      [&mixes](const QString& path) { return mixes.qxrootApiEffectMixEffectMixReadFromFile(path); },
      [&mixes] { return mixes.qxrootApiEffectMixEffectMixList(); },
      [&mixes](const EffectMix& mix) { return mixes.qxrootApiEffectMixEffectMixWrite(mix); },
      [self] {
        // Nothing here adds rows for the imported mixes; they appear through this new read of the
        // list.
        if (self) self->list_->refreshUnawaited();
      });
}

}  // namespace glowmere
