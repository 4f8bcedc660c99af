#pragma once

#include <QPointer>

#include <memory>

#include "pages/library/library_engine.h"
#include "pages/library/library_list_page.h"
#include "pages/library/library_list_rules.h"
#include "pages/library_editors/color_scheme_editor.h"

namespace glowmere {

// The Library's colour schemes: the list in the engine's order, each row with a preview of its
// colours, and the colour-scheme editor of the selected scheme.
class EffectColorSchemes : public LibraryListPage {
  Q_OBJECT

 public:
  explicit EffectColorSchemes(LibraryEngine engine, QWidget* parent = nullptr);

  ColorSchemeListController& list() { return *list_; }
  ColorSchemeEditor* editor() const { return editor_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void addColorScheme();

  LibraryEngine engine_;
  std::unique_ptr<ColorSchemeListController> list_;
  QPointer<ColorSchemeEditor> editor_;
};

}  // namespace glowmere
