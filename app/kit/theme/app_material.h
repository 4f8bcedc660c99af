#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <optional>

namespace glowmere {

// Roles of the theme's text styles.
enum class TextRole {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

// The single dark theme: palette, text styles, icon look and the style sheet giving the
// toolkit's buttons, fields, sliders and menus the kit's look.
struct AppThemeData {
  QPalette palette;
  QMap<TextRole, QFont> textTheme;
  double iconSize = 14;
  QColor iconColor;
  QRgb scaffoldBackground = 0;
  QRgb canvasColor = 0;
  // Lines that separate content (rules, list dividers).
  QRgb dividerColor = 0;
  QString styleSheet;

  QFont text(TextRole role) const { return textTheme.value(role); }
};

// The dialog surface: carries the theme around its child, so dialog contents always show the
// dark theme whatever the window below them uses.
class AppMaterial : public QWidget {
  Q_OBJECT

 public:
  explicit AppMaterial(QWidget* child, QWidget* parent = nullptr);

  // Built anew on each call.
  static AppThemeData themeData();
  // Installs the theme as the application's only one.
  static void install(QApplication& application);
  // Applies the theme to one widget and its descendants.
  static void apply(QWidget& widget);
};

// An empty box of a fixed size; an absent side is left to the layout.
class AppSpacer : public QWidget {
  Q_OBJECT

 public:
  AppSpacer(std::optional<int> width, std::optional<int> height, QWidget* parent = nullptr);

  // The kit's three fixed gaps.
  static AppSpacer* w4() { return new AppSpacer(4, std::nullopt); }
  static AppSpacer* w8() { return new AppSpacer(8, std::nullopt); }
  static AppSpacer* h8() { return new AppSpacer(std::nullopt, 8); }
};

}  // namespace glowmere
