#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "kit/widgets/tool_panel.h"

namespace glowmere {

// Keeps a pane of `size` at p inside `bounds`; a pane larger than the bounds sits against their
// left or top edge. Without bounds, p is returned unchanged.
QPointF clampPanePosition(QPointF p, const std::optional<QRectF>& bounds, QSizeF size);

// A trigger in the page and the floating pane of fixed size it opens above the window's content.
// The pane starts at the trigger, is dragged by its title bar and stays inside the painted area of
// the bounds widget (when that widget is on screen), also after the window is resized.
class ToolPanelBuilder : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    QString title;
    std::function<QWidget*()> builder;
    std::function<QWidget*()> triggerBuilder;
    QPointer<QWidget> bounds;
    double width = 200;
    double height = 250;
  };

  static constexpr int kTitleBarHeight = 35;

  explicit ToolPanelBuilder(Params params, QWidget* parent = nullptr);
  ~ToolPanelBuilder() override;

  // The pane's title from now on, also on a pane already made.
  void setTitle(const QString& title);

  const std::shared_ptr<ToolPanel>& panel() const { return panel_; }
  // The pane while it exists (it is made on the first show); in window coordinates.
  QWidget* pane() const { return pane_; }
  QWidget* trigger() const { return trigger_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class ToolPanel;
  void measure();
  void showPane();
  void hidePane();
  void dragBy(QPointF delta);
  void placePane(QPointF position);

  Params params_;
  std::shared_ptr<ToolPanel> panel_;
  QWidget* trigger_;
  QPointer<QWidget> pane_;
  QPointer<QWidget> window_;
  std::optional<QRectF> bounds_;
  QPointF panePosition_;
  QPointF triggerPosition_;
  QSize lastWindowSize_;
};

}  // namespace glowmere
