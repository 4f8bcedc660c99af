/*
 * Keeps one HSV colour and shows it in a wheel, a slider, a box and a hex field. An edit in the
 * wheel, slider or hex field goes through onColorChanged, which stores the colour, pushes it to
 * all four children and then reports it as a QColor. A colour from the owner comes in through
 * setColor, which refreshes the same children without calling the callback.
 */
#include "editors/color_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editors/color_box.h"
#include "editors/hex_color_field.h"
#include "editors/hue_wheel.h"
#include "editors/lightness_slider.h"

namespace glowmere {

ColorPanel::ColorPanel(const QColor& color, OnChanged onChanged, QWidget* parent)
    : QWidget(parent),
      given_(color),
      hsvColor_(HsvColor::fromColor(color)),
      onChanged_(std::move(onChanged)) {
  const auto changed = [this](const HsvColor& c) { onColorChanged(c); };
  wheel_ = new HueWheel(hsvColor_, changed);
  slider_ = new LightnessSlider(hsvColor_, changed);
  box_ = new ColorBox(20, ColorBoxShape::square, hsvColor_.toColor());
  hexField_ = new HexColorField(hsvColor_.toColor(),
                                [this](const QColor& c) { onColorChanged(HsvColor::fromColor(c)); });
  hexField_->setFixedWidth(70);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(wheel_, 1);
  layout->addWidget(slider_, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(box_);
  row->addWidget(hexField_);
  row->addStretch();
  layout->addLayout(row);
}

void ColorPanel::setColor(const QColor& color) {
  // Compared with the last colour given, not with the edited one, so an owner that repeats its old
  // colour does not undo an edit.
  if (color == given_) return;
  given_ = color;
  hsvColor_ = HsvColor::fromColor(color);
  refresh();
}

void ColorPanel::onColorChanged(const HsvColor& color) {
  hsvColor_ = color;
  refresh();
  onChanged_(hsvColor_.toColor());
}

void ColorPanel::refresh() {
  wheel_->setColor(hsvColor_);
  slider_->setColor(hsvColor_);
  box_->setColor(hsvColor_.toColor());
  hexField_->setColor(hsvColor_.toColor());
}

}  // namespace glowmere
