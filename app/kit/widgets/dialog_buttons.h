#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "kit/widgets/dialog_actions.h"

namespace glowmere {

// The row at a dialog's foot, 35 high. Children are listed in reverse display order, so the
// first stands at the right end. While shown, it makes Enter press the last enabled primary
// AppButton of the list.
class DialogButtons : public QWidget {
  Q_OBJECT

 public:
  explicit DialogButtons(std::vector<QWidget*> children, QWidget* parent = nullptr);
  ~DialogButtons() override;

  // The press callback of the default button, none when no button qualifies.
  std::function<void()> defaultAction() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void registerWithDialog();

  std::vector<QPointer<QWidget>> children_;
  std::weak_ptr<DialogActionsController> registered_;
};

}  // namespace glowmere
