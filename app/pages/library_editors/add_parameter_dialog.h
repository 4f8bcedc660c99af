#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_parameter.h"

class QLabel;

namespace glowmere {

class AppButton;
class AppTextBox;
template <typename T>
class AppDropDown;

// Asks for the name and kind of a new effect parameter and hands the parameter, with the kind's
// default values, to onAdded before it closes. Add runs once at a time: it is disabled while the
// engine makes the black colour, and a failure leaves the dialog open with Add usable again.
class AddParameterDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.effect_editor";
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 190;
  using OnAdded = std::function<void(const engine::EffectParameter&)>;

  AddParameterDialog(engine::EffectColorApi& colors, OnAdded onAdded, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  engine::EffectParameterType kind() const { return kind_; }
  bool adding() const { return adding_; }

  AppTextBox* nameField() const { return nameField_; }
  AppDropDown<engine::EffectParameterType>* kindField() const { return kindField_; }
  AppButton* addButton() const { return add_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showTexts();
  void showAddButton();
  void startAdd();
  QCoro::Task<> add();

  engine::EffectColorApi& colors_;
  OnAdded onAdded_;
  QString name_;
  engine::EffectParameterType kind_ = engine::EffectParameterType::color;
  bool adding_ = false;

  QLabel* title_;
  QLabel* nameLabel_;
  AppTextBox* nameField_;
  AppDropDown<engine::EffectParameterType>* kindField_;
  AppButton* cancel_;
  AppButton* add_;
};

// Shows the dialog in the application's dialog frame, 300 by 190, and returns at once.
AddParameterDialog* showAddParameterDialog(QWidget* parent, engine::EffectColorApi& colors,
                                           AddParameterDialog::OnAdded onAdded);

}  // namespace glowmere
