#pragma once

#include <QPointer>

#include <memory>

#include "pages/effect_editor/effect_editor.h"
#include "pages/library/library_engine.h"
#include "pages/library/library_list_page.h"
#include "pages/library/library_list_rules.h"

namespace glowmere {

// The Library's effects: the list with export, import and the update of embedded copies, and the
// effect editor of the selected effect.
class Effects : public LibraryListPage {
  Q_OBJECT

 public:
  static constexpr const char* kChooserTitle = "Please select an effect file:";
  static constexpr const char* kExtension = "gmeffect";

  explicit Effects(LibraryEngine engine, QWidget* parent = nullptr);

  EffectListController& list() { return *list_; }
  EffectEditor* editor() const { return editor_; }

  QCoro::Task<> exportEffect(engine::EffectItem item);
  void importEffects();
  // The alert asking to update the embedded copies of the effect.
  void askToUpdateEmbedded(engine::EffectItem item);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void createEffect();

  LibraryEngine engine_;
  engine::EffectColorScheme colorScheme_;
  std::unique_ptr<EffectListController> list_;
  QPointer<EffectEditor> editor_;
};

}  // namespace glowmere
