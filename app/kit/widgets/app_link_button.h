#pragma once

#include <QLabel>
#include <QString>
#include <functional>

namespace glowmere {

// Underlined light-blue words with the clicking hand; a click runs the callback. Without a
// callback the link is inert: no hand, and a click does nothing.
class AppLinkButton : public QLabel {
  Q_OBJECT

 public:
  static constexpr QRgb kLinkColor = 0xFF40C4FF;

  AppLinkButton(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace glowmere
