/*
 * Turns a label, a style and a press callback into a flat push button. The constructor and later
 * updates both go through setParams, which derives the caption, enabled state and style sheet
 * together. The click handler reads the stored parameters at press time, so replacing them needs
 * no new connection.
 */
#include "kit/widgets/app_button.h"

#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

constexpr QRgb kDestructiveFill = 0xFFEF5552;

// HexArgb keeps the alpha in front: 0xFFEF5552 becomes #ffef5552.
QString cssColour(QRgb colour) {
  return QColor::fromRgba(colour).name(QColor::HexArgb);
}

}  // namespace

QString toString(AppButtonStyle style) {
  switch (style) {
    case AppButtonStyle::primary:
      return QStringLiteral("AppButtonStyle.primary");
    case AppButtonStyle::secondary:
      return QStringLiteral("AppButtonStyle.secondary");
    case AppButtonStyle::destructive:
      return QStringLiteral("AppButtonStyle.destructive");
  }
  return {};
}

// Disabled buttons of every style fall through to the neutral fill, which secondary also has when
// enabled.
QRgb AppButton::fillColor(AppButtonStyle style, bool enabled) {
  if (enabled && style == AppButtonStyle::primary) return AppTheme::color;
  if (enabled && style == AppButtonStyle::destructive) return kDestructiveFill;
  return AppTheme::backgroundColorL1();
}

AppButton::AppButton(Params params, QWidget* parent) : QPushButton(parent) {
  // Enter is the dialog frame's business, not the focused button's.
  setAutoDefault(false);
  setDefault(false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  QFont font = AppTheme::textStyle();
  font.setPixelSize(12);
  font.setWeight(QFont::Bold);
  setFont(font);
  connect(this, &QPushButton::clicked, this, [this] {
    // A copy: the callback may replace this button's parameters or the button itself.
    const auto onPressed = params_.onPressed;
    if (onPressed) onPressed();
  });
  setParams(std::move(params));
}

// The width comes from the styled button, the height from the font alone: a font 15 high gives 15
// + 28 = 43.
QSize AppButton::sizeHint() const {
  return {QPushButton::sizeHint().width(), fontMetrics().height() + 2 * 14};
}

void AppButton::setParams(Params params) {
  params_ = std::move(params);
  // An empty std::function converts to false, so a missing callback is what disables the button.
  const bool enabled = static_cast<bool>(params_.onPressed);
  setText(params_.label);
  setEnabled(enabled);
  setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                     " border-radius: 8px; padding: 0px 12px; min-width: 10px;"
                     " min-height: 12px; }"
                     "QPushButton:disabled { color: %2; }")
          .arg(cssColour(fillColor(params_.style, enabled)), cssColour(AppTheme::disabledTextColor())));
}

}  // namespace glowmere
