#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "widgets/kit/app_text_box.h"

// Six hex digits of a colour; reports the completed colour whenever it loses the focus.
namespace glowmere {

class HexColorField : public QWidget {
 public:
  using OnChanged = std::function<void(const QColor&)>;

  HexColorField(const QColor& color, OnChanged onChanged, QWidget* parent = nullptr);

  // The owner's colour; a different one replaces the text.
  void setColor(const QColor& color);
  QString text() const { return box_->text(); }
  AppTextBox* box() const { return box_; }

  // Three digits doubled, then right-padded with 0 to six.
  static QString completed(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor color_;
  OnChanged onChanged_;
  AppTextBox* box_;
};

}  // namespace glowmere
