/*
 * Builds the dark theme as one value and hands its palette, base font and style sheet either to
 * the whole application or to a single widget tree. The greys come from AppTheme's shades and a
 * few fixed colours, and the text styles are AppTheme's base font at other sizes and weights. The
 * dialog surface applies the theme to itself and lays out its child inside, while the spacer is a
 * plain box for gaps in layouts.
 */
#include "kit/theme/app_material.h"

#include <QStyleFactory>
#include <QVBoxLayout>

#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

// Qt 6.4 offers no font variations, so the weight axis 700 is given as the bold weight.
QFont roleFont(int size, bool bold) {
  QFont font = AppTheme::textStyle();
  font.setPixelSize(size);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

// Writes a colour in style sheet syntax with alpha as 0 to 255, like the other channels:
// 0xFF282828 becomes rgba(40,40,40,255).
QString rgba(QRgb colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(qRed(colour))
      .arg(qGreen(colour))
      .arg(qBlue(colour))
      .arg(qAlpha(colour));
}

// The slider's handle is 12 high on a groove of 4, so its margin of -4 lets it stand out by 4
// above and below. Passing the three colours in one arg() call fills each repeated %1 with the
// same colour.
QString themeStyleSheet() {
  return QStringLiteral(
             "QLineEdit, QPlainTextEdit { border: none; border-radius: 4px; background: transparent;"
             " color: white; }"
             "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
             "QSlider::sub-page:horizontal, QSlider::add-page:horizontal { border-radius: 2px;"
             " background: %1; }"
             "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0;"
             " border-radius: 6px; background: %2; }"
             "QMenu { background: %1; color: white; }"
             "QToolTip { background: %3; color: white; border: none; }")
      .arg(rgba(0xFF282828), rgba(0xFF9E9E9E), rgba(AppTheme::backgroundColorL2()));
}

}  // namespace

AppThemeData AppMaterial::themeData() {
  AppThemeData data;
  data.scaffoldBackground = 0xFF282828;
  data.canvasColor = AppTheme::backgroundColorD2();
  // The toolkit's divider colour of a dark theme: white at 12 %.
  data.dividerColor = 0x1FFFFFFF;
  data.iconColor = Qt::white;

  QPalette& p = data.palette;
  const QColor surface(0xFF121212);
  p.setColor(QPalette::Window, QColor(data.scaffoldBackground));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, QColor(AppTheme::backgroundColorD1()));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(AppTheme::backgroundColorL1()));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::BrightText, QColor(0xFFCF6679));
  p.setColor(QPalette::Highlight, QColor(0xFFBB86FC));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, QColor(0xFF03DAC6));
  // fromRgba keeps the alpha of 0x7F, about half; the QColor(QRgb) constructor used for the opaque
  // colours ignores alpha.
  p.setColor(QPalette::PlaceholderText, QColor::fromRgba(0x7FFFFFFF));
  p.setColor(QPalette::ToolTipBase, QColor(AppTheme::backgroundColorL2()));
  p.setColor(QPalette::ToolTipText, Qt::white);
  // setColor without a group writes the active, inactive and disabled groups alike, so the
  // disabled text colours must be set after the general ones.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, QColor(AppTheme::disabledTextColor()));
  }

  // Each TextRole needs an entry: for a missing one AppThemeData::text() returns a default QFont,
  // without the kit's families or pixel size.
  data.textTheme = {
      {TextRole::displayLarge, roleFont(32, true)},   {TextRole::displayMedium, roleFont(24, true)},
      {TextRole::displaySmall, roleFont(13, true)},   {TextRole::headlineLarge, roleFont(24, true)},
      {TextRole::headlineMedium, roleFont(20, true)}, {TextRole::headlineSmall, roleFont(13, true)},
      {TextRole::titleLarge, roleFont(24, true)},     {TextRole::titleMedium, roleFont(20, true)},
      {TextRole::titleSmall, roleFont(13, true)},     {TextRole::bodyLarge, roleFont(13, false)},
      {TextRole::bodyMedium, roleFont(13, false)},    {TextRole::bodySmall, roleFont(13, false)},
      {TextRole::labelLarge, roleFont(13, false)},    {TextRole::labelMedium, roleFont(13, false)},
      {TextRole::labelSmall, roleFont(13, false)},
  };
  data.styleSheet = themeStyleSheet();
  return data;
}

void AppMaterial::install(QApplication& application) {
  const AppThemeData data = themeData();
  // Fusion draws its controls from the palette instead of the platform's native theme, so the
  // colours set next take effect on every desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(data.palette);
  QApplication::setFont(AppTheme::textStyle());
  application.setStyleSheet(data.styleSheet);
}

// Sets the same three parts as install, but on the widget itself, where its style sheet takes
// precedence over the application's for the widget and its children.
void AppMaterial::apply(QWidget& widget) {
  const AppThemeData data = themeData();
  widget.setPalette(data.palette);
  widget.setFont(AppTheme::textStyle());
  widget.setStyleSheet(data.styleSheet);
}

AppMaterial::AppMaterial(QWidget* child, QWidget* parent) : QWidget(parent) {
  apply(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

AppSpacer::AppSpacer(std::optional<int> width, std::optional<int> height, QWidget* parent) : QWidget(parent) {
  // A given side is fixed and an absent one keeps the Preferred policy, so a spacer of width 4
  // leaves its height to the layout. The tests ask whether a value is present, so a given 0 counts
  // as a size.
  setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  if (width) setFixedWidth(*width);
  if (height) setFixedHeight(*height);
}

}  // namespace glowmere
