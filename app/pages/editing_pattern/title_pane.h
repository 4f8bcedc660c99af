#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace glowmere {

class AppButton;
class ElidedLabel;

// The top of an editor's edit pane: the record's name, then Undo, a gap and Save. A button
// without a callback is disabled.
class TitlePane : public QWidget {
  Q_OBJECT

 public:
  // The margin of the floating panels that the edit pane stacks below the title.
  static constexpr int kSideMargin = 8;

  struct Params {
    QString name{};
    std::function<void()> onUndo{};
    std::function<void()> onSave{};
    int gap = 4;
  };

  explicit TitlePane(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  ElidedLabel* nameLabel() const { return name_; }
  AppButton* undoButton() const { return undo_; }
  AppButton* saveButton() const { return save_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply();

  Params params_;
  ElidedLabel* name_;
  AppButton* undo_;
  QWidget* gap_;
  AppButton* save_;
};

}  // namespace glowmere
