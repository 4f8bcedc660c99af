#pragma once

#include <QWidget>

#include <functional>
#include <utility>

#include "bridge/api/effect_parameter.h"

class QVBoxLayout;

// What every effect parameter editor shares: its own copy of the parameter, replaced on each edit
// and reported at once to the change callback.
namespace glowmere {

class ParameterNameRow;

class EffectParameterView : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::EffectParameter&)>;
  using OnDelete = std::function<void()>;

  EffectParameterView(engine::EffectParameter parameter, OnChanged onChanged, QWidget* parent)
      : QWidget(parent), parameter_(std::move(parameter)), onChanged_(std::move(onChanged)) {}

  const engine::EffectParameter& parameter() const { return parameter_; }
  ParameterNameRow* nameRow() const { return name_; }

  // The owner's parameter; one that differs from the edited one replaces it.
  void setParameter(const engine::EffectParameter& parameter) {
    if (parameter == parameter_) return;
    parameter_ = parameter;
    refill();
  }

  // Delivers the colour edits its editors still wait to report; a view without any has none.
  virtual void flushReports() {}

 protected:
  // Lays the editor out as a column (gaps of 8) starting with the name row: editable, with a
  // remove button calling `onDelete`, when that is given.
  QVBoxLayout* nameColumn(OnDelete onDelete);
  // Shows a parameter the owner handed over.
  virtual void refill() = 0;
  // Takes an edit and reports it.
  void edit(engine::EffectParameter parameter) {
    parameter_ = std::move(parameter);
    onChanged_(parameter_);
  }

 private:
  engine::EffectParameter parameter_;
  OnChanged onChanged_;
  ParameterNameRow* name_ = nullptr;
};

}  // namespace glowmere
