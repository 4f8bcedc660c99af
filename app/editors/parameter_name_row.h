#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The name row of an effect parameter editor: an editable name reporting every keystroke with a
// remove button in definition mode, a plain label in value mode. Extra controls (the palette's add
// button) stand between the name and the remove button.
namespace glowmere {

class AppIconButton;
class AppLabel;
class AppTextBox;

class ParameterNameRow : public QWidget {
 public:
  struct Params {
    QString name{};
    // Given: the name is editable and every change of its text is reported here.
    std::function<void(const QString&)> onName{};
    // Given: a remove button calls it.
    std::function<void()> onDelete{};
    std::vector<QWidget*> extras{};
  };

  explicit ParameterNameRow(Params params, QWidget* parent = nullptr);

  // Shows another name; an editable field takes it without reporting it.
  void setName(const QString& name);

  AppTextBox* nameField() const { return field_; }
  AppLabel* nameLabel() const { return label_; }
  AppIconButton* removeButton() const { return remove_; }

 private:
  AppTextBox* field_ = nullptr;
  AppLabel* label_ = nullptr;
  AppIconButton* remove_ = nullptr;
};

}  // namespace glowmere
