/*
 * Declares the Library page for effect mixes, which joins a list controller it owns to an editor
 * it merely watches. The engine bundle is held by value, but its members are references, so the
 * engine modules must outlive the page.
 */
#pragma once

#include <QPointer>

#include <memory>

#include "pages/effect_mix_editor/effect_mix_editor.h"
#include "pages/library/library_engine.h"
#include "pages/library/library_list_page.h"
#include "pages/library/library_list_rules.h"

namespace glowmere {

// The Library's effect mixes: the list with export and import, and the effect-mix editor of the
// selected mix.
class EffectMixes : public LibraryListPage {
  Q_OBJECT

 public:
  static constexpr const char* kChooserTitle = "Please select an effect mix file:";
  static constexpr const char* kExtension = "gmmix";

  explicit EffectMixes(LibraryEngine engine, QWidget* parent = nullptr);

  EffectMixListController& list() { return *list_; }
  EffectMixEditor* editor() const { return editor_; }

  QCoro::Task<> exportEffectMix(engine::EffectMixItem item);
  void importEffectMixes();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void createEffectMix();

  LibraryEngine engine_;
  engine::EffectColorScheme colorScheme_;
  std::unique_ptr<EffectMixListController> list_;
  // Becomes null when the editor widget is destroyed, so editor() can answer null.
  QPointer<EffectMixEditor> editor_;
};

}  // namespace glowmere
