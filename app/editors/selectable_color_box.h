#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A 15-px swatch in a frame 5 wider on every side, filled when marked; a tap runs its action.
namespace glowmere {

class SelectableColorBox : public QWidget {
  Q_OBJECT

 public:
  SelectableColorBox(const QColor& color, bool marked, std::function<void()> onTap,
                     QWidget* parent = nullptr);

  bool marked() const { return marked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool marked_;
  std::function<void()> onTap_;
};

}  // namespace glowmere
