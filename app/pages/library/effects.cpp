/*
 * Joins the effect list to the effect editor. The list controller holds the entries and the
 * selection and calls rebuild() after a change; rebuild() draws the rows and then shows, updates
 * or clears the editor. An edit the editor commits goes back through editorChanged(), which ends
 * in another rebuild(). Export, import and the update of embedded copies call the engine directly,
 * and the last two refresh the list when they are done.
 */
#include "pages/library/effects.h"

#include <QEvent>
#include <QLabel>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"
#include "pages/effect_editor/effect_editor.h"
#include "pages/library/library_exchange.h"

namespace glowmere {

using engine::Effect;
using engine::EffectItem;

Effects::Effects(LibraryEngine engine, QWidget* parent)
    : LibraryListPage(
          {.width = 200, .onCreate = [this] { createEffect(); }, .onImport = [this] { importEffects(); }},
          QStringLiteral("Select an effect to edit"), parent),
      engine_(engine),
      colorScheme_(engine.colors.qxrootApiEffectColorEffectColorSchemeCreate()),
      list_(std::make_unique<EffectListController>(
          effectListRules(engine.effects), [this] { return requestNavigation(); }, [this] { rebuild(); })) {
  // Needs list_, so it runs in the body; it shows the empty list until the first refresh answers.
  rebuild();
  list_->refreshUnawaited();
}

void Effects::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void Effects::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  panel()->setHeading(texts.effectNoun(2));
  panel()->setRows(rowsOf<EffectItem, Effect>(
      *list_, &AppLocalizations::enterEffectName, &AppLocalizations::deleteEffectConfirmation,
      [this](const EffectItem& item) {
        const AppLocalizations& texts = AppLocalizations::of(*this);
        return std::vector<AppPulldownButtonItem>{
            {texts.updateEmbedded(), [this, item] { askToUpdateEmbedded(item); }},
            {texts.exportLabel(),
             [this, item] { runDetached(exportEffect(item), QStringLiteral("Exporting an effect")); }}};
      }));
  // While a newly selected effect is still being read, selected() keeps the previous record, so
  // the editor stays on that one until the read answers.
  const std::optional<Effect>& selected = list_->selected();
  if (!selected) {
    showEditor(nullptr);
    return;
  }
  EffectEditor::Params params{.effect = *selected,
                              .colorScheme = colorScheme_,
                              .onChanged = [this](const Effect& effect) { list_->editorChanged(effect); }};
  // New params go to the existing editor, which lets a renamed record reach it without replacing
  // the widget.
  if (editor_) {
    editor_->setParams(std::move(params));
  } else {
    editor_ = new EffectEditor({engine_.effects, engine_.colors, engine_.previews}, std::move(params));
    showEditor(editor_);
  }
}

void Effects::createEffect() {
  askForName(
      &AppLocalizations::createEffectTitle, &AppLocalizations::create, &AppLocalizations::enterEffectName,
      [this](QString name) { return list_->create(std::move(name)); }, QStringLiteral("Creating an effect"));
}

// The effect is read by id after a file is chosen, so the file gets what the engine holds at that
// moment, not the list entry. Neither lambda captures the page.
QCoro::Task<> Effects::exportEffect(EffectItem item) {
  engine::EffectApi& effects = engine_.effects;
  return exportToFile<Effect>(
      this, engine_.files, item.name, QString::fromLatin1(kExtension),
      [&effects, id = item.id] { return effects.qxrootApiEffectEffectRead(id); },
      [&effects](const Effect& effect, const QString& path) {
        return effects.qxrootApiEffectEffectWriteToFile(effect, path);
      });
}

void Effects::importEffects() {
  engine::EffectApi& effects = engine_.effects;
  const QPointer<Effects> self(this);
  importFromFiles<Effect, EffectItem>(
      this, engine_.files, QString::fromLatin1(kChooserTitle), QString::fromLatin1(kExtension),
      [&effects](const QString& path) { return effects.qxrootApiEffectEffectReadFromFile(path); },
      [&effects] { return effects.qxrootApiEffectEffectList(); },
      [&effects](const Effect& effect) { return effects.qxrootApiEffectEffectWrite(effect); },
      [self] {
        // The page may be gone by the time the import dialog finishes.
        if (self) self->list_->refreshUnawaited();
      });
}

void Effects::askToUpdateEmbedded(EffectItem item) {
  QLabel* text = alertMessage(&AppLocalizations::updateEmbeddedWarning);
  engine::EffectApi& effects = engine_.effects;
  const QPointer<Effects> self(this);
  // The action may outlive the alert that holds it, so the coroutine keeps its own copies.
  auto update = [&effects, self, id = item.id] {
    return [](engine::EffectApi& effects, QPointer<Effects> self, QString id) -> QCoro::Task<> {
      // The list item only supplies the id; the whole record is read anew before its embedded
      // copies are updated.
      const Effect effect = co_await effects.qxrootApiEffectEffectRead(id);
      co_await effects.qxrootApiEffectEffectUpdateEmbeddedInstances(effect);
      if (self) self->list_->refreshUnawaited();
    }(effects, self, id);
  };
  // The inner coroutine drops the alert's answer, turning its task into the plain one passed to
  // runDetached; the update itself hangs on the primary action.
  runDetached(
      [](QCoro::Task<std::optional<AppAlertResult>> alert)
          -> QCoro::Task<> { co_await std::move(alert); }(showAppAlertDialog(
              this, text, &AppLocalizations::updateEmbedded,
              {.height = 200,
               .primaryAction = AppAlertAction{&AppLocalizations::update, AppButtonStyle::primary, update}})),
      QStringLiteral("Updating embedded effects"));
}

}  // namespace glowmere
