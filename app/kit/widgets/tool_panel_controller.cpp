/*
 * Hides the panel shown last before showing another, and holds it weakly so that the controller
 * does not keep it alive.
 */
#include "kit/widgets/tool_panel_controller.h"

#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {

void ToolPanelController::show(const QWidget* context) {
  // Hiding comes first, so the old pane closes even if of() throws.
  hide();
  const std::shared_ptr<ToolPanel> panel = ToolPanel::of(context);
  shown_ = panel;
  panel->show();
}

void ToolPanelController::hide() {
  if (const auto panel = shown_.lock()) panel->hide();
  shown_.reset();
}

}  // namespace glowmere
