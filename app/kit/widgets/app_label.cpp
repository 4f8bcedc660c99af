/*
 * Makes labels fixed to Qt::PlainText, since QLabel by default guesses from the text whether it is
 * markup.
 */
#include "kit/widgets/app_label.h"

#include "kit/theme/app_material.h"

namespace glowmere {

QString toString(AppLabelStyle) {
  return QStringLiteral("AppLabelStyle.normal");
}

// The label has no parent yet; the caller must put it into a layout or under a parent.
QLabel* plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

AppLabel::AppLabel(Params params, QWidget* parent) : QLabel(parent) {
  QFont font = AppMaterial::themeData().text(TextRole::labelMedium);
  font.setWeight(QFont::Normal);
  setFont(font);
  setTextFormat(Qt::PlainText);
  setParams(params);
}

void AppLabel::setParams(const Params& params) {
  setText(params.text);
}

}  // namespace glowmere
