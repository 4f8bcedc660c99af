/*
 * Builds a label in the theme's medium label font with normal weight; the font is set once, and
 * setParams changes only the text.
 */
#include "widgets/kit/app_label.h"

#include "theme/app_material.h"

namespace glowmere {

QString toString(AppLabelStyle) {
  return QStringLiteral("AppLabelStyle.normal");
}

AppLabel::AppLabel(Params params, QWidget* parent) : QLabel(parent) {
  QFont font = AppMaterial::themeData().text(TextRole::labelMedium);
  font.setWeight(QFont::Normal);
  setFont(font);
  setParams(params);
}

void AppLabel::setParams(const Params& params) {
  setText(params.text);
}

}  // namespace glowmere
