/*
 * Joins a list controller for the engine's colour schemes to the list panel and the scheme editor.
 * The controller gets rebuild() as a callback, and rebuild() fills heading, rows and editor from
 * the controller's state. An edit only asks the controller to read the list again.
 */
#include "pages/library/effect_color_schemes.h"

#include <QEvent>

#include "editors/color_scheme_preview.h"
#include "kit/l10n/app_localizations.h"
#include "pages/library_editors/color_scheme_editor.h"

namespace glowmere {

using engine::EffectColorScheme;

EffectColorSchemes::EffectColorSchemes(LibraryEngine engine, QWidget* parent)
    : LibraryListPage({.width = 300, .onCreate = [this] { addColorScheme(); }},
                      QStringLiteral("Select a color scheme to edit"), parent),
      engine_(engine),
      list_(std::make_unique<ColorSchemeListController>(
          colorSchemeListRules(engine.colors), [this] { return requestNavigation(); },
          [this] { rebuild(); })) {
  // Needs list_ to be set already. It fills the page from the controller's initial state before
  // the first read is started.
  rebuild();
  list_->refreshUnawaited();
}

void EffectColorSchemes::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void EffectColorSchemes::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  panel()->setHeading(texts.colorSchemeNoun(2));
  // The empty braces stand where the effect mixes page passes its menu entries, so these rows have
  // no export.
  panel()->setRows(rowsOf<EffectColorScheme, EffectColorScheme>(
      *list_, &AppLocalizations::colorSchemeNamePlaceholder, &AppLocalizations::deleteColorSchemeConfirmation,
      {}, [](const EffectColorScheme& scheme) { return new ColorSchemePreview(scheme); }));
  const std::optional<EffectColorScheme>& selected = list_->selected();
  if (!selected) {
    showEditor(nullptr);
    return;
  }
  // The editor keeps its own edited value; a save only refreshes the list.
  ColorSchemeEditor::Params params{
      .colorScheme = *selected, .onChanged = [this](const EffectColorScheme&) { list_->refreshUnawaited(); }};
  // The pointer is null before the first selection and again once the editor has been destroyed;
  // both cases lead to a new editor.
  if (editor_) {
    editor_->setParams(std::move(params));
  } else {
    editor_ = new ColorSchemeEditor(engine_.colors, std::move(params));
    showEditor(editor_);
  }
}

void EffectColorSchemes::addColorScheme() {
  askForName(
      &AppLocalizations::createColorSchemeTitle, &AppLocalizations::saveButtonLabel,
      &AppLocalizations::colorSchemeNamePlaceholder,
      [this](QString name) { return list_->create(std::move(name)); },
      QStringLiteral("Creating a color scheme"));
}

}  // namespace glowmere
