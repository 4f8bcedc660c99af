/*
 * Provides the boxes, cards and sections that pages are put together from. Constructors place the
 * given child in a layout, which also makes it a Qt child of the new widget. FloatingContainer and
 * PageContainer paint their own background and keep the margin, so that paintEvent leaves out the
 * same strip the layout reserved; AppScaffold uses its palette and AppCard a style sheet.
 */
#include "widgets/page_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/app_material.h"
#include "theme/app_theme.h"

namespace glowmere {

namespace {

QVBoxLayout* wrap(QWidget* owner, QWidget* child, QMargins margins) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(0);
  layout->addWidget(child);
  return layout;
}

}  // namespace

FloatingContainer::FloatingContainer(QWidget* child, Params params, QWidget* parent)
    : QWidget(parent), margin_(params.margin) {
  wrap(this, child, params.margin + params.padding);
  // The given width is that of the painted box, padding included, so the margins are added: 200
  // with the default margins of 8 fixes the widget at 216.
  if (params.width) {
    setFixedWidth(*params.width + params.margin.left() + params.margin.right());
  }
  // Maximum makes the size hint the upper limit, so a parent layout with room to spare does not
  // stretch the box.
  setSizePolicy(params.width ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void FloatingContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect().marginsRemoved(margin_)), 8, 8);
  painter.fillPath(path, QColor(0xFF282828));
}

PageDecoration PageContainer::defaultDecoration(std::optional<QColor> color) {
  return {color.value_or(QColor(Qt::black)), QColor(AppTheme::backgroundColorL1())};
}

// A given decoration wins over params.color, which counts only for the default one.
PageContainer::PageContainer(QWidget* child, Params params, QWidget* parent)
    : QWidget(parent),
      decoration_(params.decoration ? *params.decoration : defaultDecoration(params.color)),
      margin_(params.margin.value_or(QMargins(10, 0, 0, 0))) {
  // The border takes one unit of the layout, so the child does not cover it: with the default
  // margin and no padding the border is at x 10 and the child starts at 11.
  const int border = decoration_.leftBorder ? 1 : 0;
  wrap(this, child, margin_ + params.padding + QMargins(border, 0, 0, 0));
}

void PageContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Each fill paints over part of the one before, so the order runs from the whole widget to the
  // inner box to the border.
  painter.fillRect(rect(), QColor(AppMaterial::themeData().scaffoldBackground));
  const QRect inner = rect().marginsRemoved(margin_);
  painter.fillRect(inner, decoration_.fill);
  if (decoration_.leftBorder) {
    painter.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), *decoration_.leftBorder);
  }
}

AppScaffold::AppScaffold(const BodyBuilder& body, QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea) {
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The builder runs inside this constructor, before the scroll area has a parent; setWidget then
  // hands its result to the scroll area.
  scrollArea_->setWidget(body(*scrollArea_));
  wrap(this, scrollArea_, {});
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(AppMaterial::themeData().scaffoldBackground));
  setPalette(palette);
}

AppCard::AppCard(QWidget* child, AppCardVariant variant, QWidget* parent) : QFrame(parent) {
  // The style sheet selects by this name, which keeps the background and border off the widgets
  // inside the card.
  setObjectName(QStringLiteral("AppCard"));
  // The card's surface is tinted toward white, as the elevated look asks.
  const QString border = variant == AppCardVariant::outlined
                             ? QStringLiteral("1px solid rgba(255,255,255,40)")
                             : QStringLiteral("none");
  const QString fill = variant == AppCardVariant::filled ? QStringLiteral("rgba(255,255,255,20)")
                                                         : QStringLiteral("rgba(255,255,255,12)");
  setStyleSheet(
      QStringLiteral("#AppCard { background: %1; border: %2; border-radius: 12px; }").arg(fill, border));
  wrap(this, child, QMargins(20, 20, 20, 20));
}

Section::Section(const QString& title, const std::vector<QWidget*>& actions, QWidget* child, QWidget* parent)
    : QWidget(parent) {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  auto* titleLabel = new QLabel(title);
  titleLabel->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  header->addWidget(titleLabel);
  header->addStretch(1);
  for (QWidget* action : actions) header->addWidget(action);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The title and the actions become children of the section here, as the header layout had no
  // parent widget until now.
  column->addLayout(header);
  column->addWidget(child);
}

}  // namespace glowmere
