#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QPainter;

namespace glowmere {

// The shadow of the pulsing glow at animation value v (0 to 1).
struct GlowShadow {
  int alpha = 0;
  double blurRadius = 0;
  double spreadRadius = 0;
};
GlowShadow glowShadowAt(double v);

// The glow at animation value v round `button`, as wide as the button with round ends (a circle round
// a square one): solid up to its spread edge, fading out over the blur radius.
void paintGlow(QPainter& painter, const QRectF& button, double v);

// The breathing animation of the glow: 1,600 ms each way through the ease-in curve, forever.
class GlowAnimation : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDurationMs = 1600;

  explicit GlowAnimation(QObject* parent = nullptr);
  double value() const { return value_; }
  bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

 signals:
  void valueChanged(double value);

 private:
  QVariantAnimation animation_;
  double value_ = 0;
};

class GlowHalo;

// An icon on a transparent surface: a hover highlight, no press feedback, optionally the glow. The
// glow takes no room: the button keeps its size and place, and the glow beyond its edges is drawn
// over its surroundings.
class AppIconButton : public QWidget {
  Q_OBJECT

 public:
  static constexpr QRgb kDefaultHoverColor = 0x0DFFFFFF;

  struct Params {
    QWidget* icon = nullptr;
    std::function<void()> onTap{};
    QMargins padding{5, 5, 5, 5};
    bool glow = false;
    QColor hoverColor = QColor::fromRgba(kDefaultHoverColor);
  };

  explicit AppIconButton(Params params, QWidget* parent = nullptr);
  ~AppIconButton() override;
  void setParams(Params params);

  // The glow's animation while the glow is shown, none otherwise.
  const GlowAnimation* glowAnimation() const { return glow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void showGlow();

  Params params_;
  QPointer<QWidget> icon_;
  GlowAnimation* glow_ = nullptr;
  QPointer<GlowHalo> halo_;
  bool hovered_ = false;
};

}  // namespace glowmere
