/*
 * Shows a page body, made by the caller's builder, in a frameless scroll area over the theme's
 * scaffold colour.
 */
#include "kit/widgets/app_scaffold.h"

#include "kit/theme/app_material.h"
#include "kit/widgets/wrap_child.h"

namespace glowmere {

AppScaffold::AppScaffold(const BodyBuilder& body, QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea) {
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The builder runs once, here; the scroll area takes ownership of the widget it returns.
  scrollArea_->setWidget(body(*scrollArea_));
  wrapChild(this, scrollArea_, {});
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(AppMaterial::themeData().scaffoldBackground));
  setPalette(palette);
}

}  // namespace glowmere
