/*
 * Holds at most one widget, the progress ring or the details, and deletes it before another takes
 * its place.
 */
#include "pages/fixture_devices/tab_details_area.h"

#include <QVBoxLayout>

#include "kit/widgets/app_progress_ring.h"

namespace glowmere {

TabDetailsArea::TabDetailsArea(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
}

void TabDetailsArea::showProgress() {
  if (progress_) return;
  clear();
  progress_ = new AppProgressRing;
  layout_->addWidget(progress_, 1, Qt::AlignCenter);
}

void TabDetailsArea::showNothing() {
  clear();
}

void TabDetailsArea::showDetails(QWidget* details, Qt::Alignment alignment) {
  if (details == details_) return;
  clear();
  details_ = details;
  layout_->addWidget(details_, 1, alignment);
  details_->show();
}

void TabDetailsArea::clear() {
  // Deletion also takes the widget out of the layout and nulls its guarded pointer, so calling
  // this with nothing shown is harmless.
  delete progress_;
  delete details_;
}

}  // namespace glowmere
