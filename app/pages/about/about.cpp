#include "pages/about/about.h"

#include <QStackedWidget>

#include "kit/widgets/floating_container.h"
#include "kit/widgets/focus_boundary.h"
#include "kit/widgets/wrap_child.h"
#include "pages/about/licenses.h"
#include "pages/about/version_information.h"

namespace glowmere {

About::About(QWidget* parent) : QWidget(parent), navigator_(new QStackedWidget) {
  navigator_->addWidget(new VersionInformation([this] { navigateToLicense(); }));
  auto* panel = new FloatingContainer(navigator_, {});
  // The panel takes the whole tab, whatever page is on top.
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Tab moves among the tab's own controls and never out to the tab bar around it.
  wrapChild(this, new FocusBoundary(panel), {});
}

void About::push(QWidget* page) {
  navigator_->addWidget(page);
  navigator_->setCurrentWidget(page);
}

void About::pop() {
  if (navigator_->count() <= 1) return;
  QWidget* top = navigator_->widget(navigator_->count() - 1);
  navigator_->removeWidget(top);
  navigator_->setCurrentIndex(navigator_->count() - 1);
  top->hide();
  top->deleteLater();
}

void About::navigateToLicense() {
  push(new Licenses([this] { pop(); }));
}

}  // namespace glowmere
