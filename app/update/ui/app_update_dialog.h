#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "update/controller/verna_lift_controller.h"
#include "update/ui/update_dialog_content.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {
class AppProgressBar;
class DialogButtons;
}  // namespace glowmere

namespace glowmere::update {

// The update dialog's content: the controller's current state as a title, a body and a row of
// dialog buttons (Enter presses the primary one), within a margin of 20. It follows the controller
// while shown, so one open dialog goes from the offer through the download to the install. Errors
// of the operations its buttons start are not shown here: they end in the failed state.
class AppUpdateDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 20;
  static constexpr int kGap = 8;

  explicit AppUpdateDialog(VernaLiftController& controller, QWidget* parent = nullptr);

  // The progress bar while the download is shown, none otherwise.
  AppProgressBar* progressBar() const { return progressBar_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void rebuild();
  QWidget* buildBody(const UpdateDialogBody& body);
  void replace(QWidget*& slot, QWidget* next);
  void act(UpdateDialogAction action);

  QPointer<VernaLiftController> controller_;
  QVBoxLayout* column_;
  QLabel* title_;
  QWidget* body_ = nullptr;
  QWidget* buttons_ = nullptr;
  AppProgressBar* progressBar_ = nullptr;
  std::optional<UpdateDialogBody::Kind> shownBody_;
};

}  // namespace glowmere::update
