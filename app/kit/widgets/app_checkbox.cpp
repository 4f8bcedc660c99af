#include "kit/widgets/app_checkbox.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

constexpr double kFullBoxSide = 18.0;
// Below this a box is too small to see or to hit on a row of knobs.
constexpr int kSmallestBoxSide = 14;

}  // namespace

QString toString(CheckboxSize size) {
  switch (size) {
    case CheckboxSize::mini:
      return QStringLiteral("CheckboxSize.mini");
    case CheckboxSize::small:
      return QStringLiteral("CheckboxSize.small");
    case CheckboxSize::medium:
      return QStringLiteral("CheckboxSize.medium");
    case CheckboxSize::regular:
      return QStringLiteral("CheckboxSize.regular");
  }
  return {};
}

double scaleOf(CheckboxSize size) {
  switch (size) {
    case CheckboxSize::mini:
      return 0.5;
    case CheckboxSize::small:
      return 0.7;
    case CheckboxSize::medium:
      return 0.85;
    case CheckboxSize::regular:
      return 1.0;
  }
  return 1.0;
}

int checkboxSideOf(CheckboxSize size) {
  return std::max(kSmallestBoxSide, static_cast<int>(std::round(kFullBoxSide * scaleOf(size))));
}

AppCheckbox::AppCheckbox(Params params, QWidget* parent) : QWidget(parent), box_(new QCheckBox) {
  // The box stands out from the dark panels it sits on, its tick in white.
  QPalette palette = box_->palette();
  palette.setColor(QPalette::Base, QColor(AppTheme::backgroundColorL2()));
  palette.setColor(QPalette::Text, Qt::white);
  box_->setPalette(palette);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(box_);
  // The label follows the box at the gap; a wider row leaves its free space after the label.
  row->addStretch(1);
  // The box reports its own clicks; the rest of the row comes through mouseReleaseEvent.
  connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
    if (params_.onChanged) params_.onChanged(checked);
  });
  setParams(std::move(params));
}

void AppCheckbox::setParams(Params params) {
  if (params.label != label_) {
    delete label_;
    label_ = params.label;
    if (label_) static_cast<QHBoxLayout*>(layout())->insertWidget(1, label_);
  }
  params_ = std::move(params);
  const int side = checkboxSideOf(params_.size);
  box_->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
  box_->setChecked(params_.value);
}

void AppCheckbox::toggle() {
  box_->setChecked(!box_->isChecked());
  if (params_.onChanged) params_.onChanged(box_->isChecked());
}

void AppCheckbox::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void AppCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

}  // namespace glowmere
