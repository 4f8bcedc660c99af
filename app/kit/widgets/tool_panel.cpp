/*
 * Forwards showing, hiding and the visibility query to the builder that owns the pane. The pane
 * exists only after the first show, so a missing one counts as not shown.
 */
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"

#include "kit/widgets/nearest_ancestor.h"
#include "kit/widgets/tool_panel_builder.h"

namespace glowmere {

std::shared_ptr<ToolPanel> ToolPanel::of(const QWidget* context) {
  return requireAncestor<ToolPanelBuilder>(context, "ToolPanelBuilder").panel();
}

void ToolPanel::show() {
  builder_.showPane();
}

void ToolPanel::hide() {
  builder_.hidePane();
}

bool ToolPanel::isShown() const {
  return builder_.pane_ && builder_.pane_->isVisible();
}

}  // namespace glowmere
