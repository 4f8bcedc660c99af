#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace glowmere {

// Box scales 0.5, 0.7, 0.85 and 1.0, smallest first.
enum class CheckboxSize { mini, small, medium, regular };

// "CheckboxSize.mini" and so on.
QString toString(CheckboxSize size);
double scaleOf(CheckboxSize size);
// The side of the box in pixels: the full box of 18 scaled, never under 14.
int checkboxSideOf(CheckboxSize size);

// A checkbox with a label on its right; a tap anywhere on the row toggles it. It shows the new
// value at once and keeps it until the parent sets its parameters again.
class AppCheckbox : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    bool value = false;
    CheckboxSize size = CheckboxSize::regular;
    std::function<void(bool)> onChanged{};
    QWidget* label = nullptr;
  };

  explicit AppCheckbox(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  bool shownValue() const { return box_->isChecked(); }
  QCheckBox* box() const { return box_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void toggle();

  Params params_;
  QCheckBox* box_;
  QPointer<QWidget> label_;
};

}  // namespace glowmere
