/*
 * Builds a row from a text block with a slot on either side and turns a left-button release inside
 * it into a tap. Both constructors create their layout first and then go through setParams(), so
 * first values and later updates take the same path.
 */
#include "kit/widgets/app_list_tile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {

AppListTileText::AppListTileText(const Params& params, QWidget* parent)
    : QWidget(parent), title_(new ElidedLabel({})), subtitle_(plainLabel()) {
  const QFont font = AppMaterial::themeData().text(TextRole::bodySmall);
  title_->setFont(font);
  subtitle_->setFont(font);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  // Must follow addWidget(): a subtitle made visible while it had no parent would open as its own
  // window.
  setParams(params);
}

void AppListTileText::setParams(const Params& params) {
  title_->setText(params.title);
  subtitle_->setText(params.subtitle.value_or(QString()));
  subtitle_->setVisible(params.subtitle.has_value());
}

AppListTile::AppListTile(Params params, QWidget* parent)
    : QWidget(parent), text_(new AppListTileText({params.title, params.subtitle})) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  row->addWidget(text_, 1);
  setParams(std::move(params));
}

// The tile owns its slot widgets: a different pointer, or null, deletes the old one at once, while
// the same pointer leaves it untouched.
void AppListTile::replaceSlot(QPointer<QWidget>& slot, QWidget* widget, int index) {
  if (slot == widget) return;
  delete slot;
  slot = widget;
  if (widget) static_cast<QHBoxLayout*>(layout())->insertWidget(index, widget);
}

void AppListTile::setParams(Params params) {
  params_ = std::move(params);
  text_->setParams({params_.title, params_.subtitle});
  replaceSlot(leading_, params_.leading, 0);
  replaceSlot(trailing_, params_.trailing, layout()->count());
  // An explicit cursor wins even on a tappable row; with neither cursor nor callback the row falls
  // back to its parent's cursor.
  if (params_.cursor) {
    setCursor(*params_.cursor);
  } else if (params_.onTap) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  update();
}

void AppListTile::paintEvent(QPaintEvent*) {
  if (!params_.selected) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(AppTheme::backgroundColorD1()));
}

// Without a callback the press is ignored, and Qt offers it to the parent.
void AppListTile::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(static_cast<bool>(params_.onTap));
}

void AppListTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && params_.onTap) {
    // A copy: the tap may give this row new params, which replaces the callback while it runs.
    const std::function<void()> onTap = params_.onTap;
    onTap();
  }
}

}  // namespace glowmere
