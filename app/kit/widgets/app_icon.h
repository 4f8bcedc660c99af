#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace glowmere {

// Glyphs the kit draws; they come from the installed sans face.
namespace AppIcons {
inline constexpr char32_t chevronDown = U'\u25BE';
inline constexpr char32_t chevronUp = U'\u25B4';
inline constexpr char32_t chevronLeft = U'\u2039';
inline constexpr char32_t chevronRight = U'\u203A';
inline constexpr char32_t close = U'\u2715';
inline constexpr char32_t moreHorizontal = U'\u22EF';
inline constexpr char32_t add = U'+';
inline constexpr char32_t playArrow = U'\u25B6';
inline constexpr char32_t remove = U'\u2212';
inline constexpr char32_t error = U'\u2757';
inline constexpr char32_t warning = U'\u26A0';
}  // namespace AppIcons

// One glyph at the given size and colour, or the theme's icon size (14) and colour (white).
class AppIcon : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    char32_t icon = 0;
    std::optional<double> size{};
    std::optional<QColor> color{};
  };

  explicit AppIcon(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  double iconSize() const;
  QColor iconColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Params params_;
};

}  // namespace glowmere
