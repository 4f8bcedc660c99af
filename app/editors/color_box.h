#pragma once

#include <QColor>
#include <QWidget>

// The swatch every colour control draws: a filled square or circle of one colour, no border.
namespace glowmere {

enum class ColorBoxShape { square, circle };

class ColorBox : public QWidget {
 public:
  ColorBox(int size, ColorBoxShape shape, const QColor& color, QWidget* parent = nullptr);

  const QColor& color() const { return color_; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorBoxShape shape_;
  QColor color_;
};

}  // namespace glowmere
