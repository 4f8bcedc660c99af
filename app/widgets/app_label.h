#pragma once

#include <QLabel>
#include <QString>

namespace glowmere {

enum class AppLabelStyle { normal };

// "AppLabelStyle.normal".
QString toString(AppLabelStyle style);

// A text in the theme's medium label style at weight 400; the style has no visible effect.
class AppLabel : public QLabel {
  Q_OBJECT

 public:
  struct Params {
    QString text{};
    AppLabelStyle style = AppLabelStyle::normal;
  };

  explicit AppLabel(Params params, QWidget* parent = nullptr);
  void setParams(const Params& params);
};

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The text as it is drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace glowmere
