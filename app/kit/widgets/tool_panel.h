#pragma once

#include <QWidget>

#include <memory>

namespace glowmere {

class ToolPanelBuilder;

// The show and hide of one builder's pane, found from the trigger with ToolPanel::of.
class ToolPanel {
 public:
  explicit ToolPanel(ToolPanelBuilder& builder) : builder_(builder) {}

  // The panel of the nearest ToolPanelBuilder at or above `context`; throws std::logic_error
  // without one.
  static std::shared_ptr<ToolPanel> of(const QWidget* context);

  // Opens the pane at the trigger, kept inside the bounds; a position reached by dragging is
  // not remembered.
  void show();
  // Closes the pane if it is open.
  void hide();
  bool isShown() const;

 private:
  ToolPanelBuilder& builder_;
};

}  // namespace glowmere
