#pragma once

#include <QLabel>
#include <QString>

namespace glowmere {

enum class AppLabelStyle { normal };

// "AppLabelStyle.normal".
QString toString(AppLabelStyle style);

// A label that shows `text` as it is, never as markup: for names and messages from the user, the
// engine, a device or a server.
QLabel* plainLabel(const QString& text = {});

// A plain text in the theme's medium label style at weight 400; the style has no visible effect.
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

}  // namespace glowmere
