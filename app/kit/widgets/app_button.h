#pragma once

#include <QPushButton>
#include <QRgb>
#include <QString>
#include <functional>

namespace glowmere {

enum class AppButtonStyle { primary, secondary, destructive };

// "AppButtonStyle.primary" and so on.
QString toString(AppButtonStyle style);

// A raised text button in the kit's look. Without a press callback it is disabled, and a primary
// or destructive button then loses its colour to the neutral fill.
class AppButton : public QPushButton {
  Q_OBJECT

 public:
  struct Params {
    QString label{};
    std::function<void()> onPressed{};
    AppButtonStyle style = AppButtonStyle::secondary;
  };

  explicit AppButton(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  const Params& params() const { return params_; }
  static QRgb fillColor(AppButtonStyle style, bool enabled);

  // 14 units above and below the caption; a row may squeeze it to its own height.
  QSize sizeHint() const override;

 private:
  Params params_;
};

}  // namespace glowmere
