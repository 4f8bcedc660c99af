#pragma once

#include <QWidget>

#include <memory>

#include "kit/widgets/tool_panel.h"

namespace glowmere {

// What an editor hands its widgets so that at most one of its panes is open at a time.
class ToolPanelController {
 public:
  // Closes the pane shown last through this controller, then shows the panel of `context`.
  void show(const QWidget* context);
  // Closes the pane shown last, if any, and forgets it.
  void hide();

 private:
  std::weak_ptr<ToolPanel> shown_;
};

}  // namespace glowmere
