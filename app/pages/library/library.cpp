#include "pages/library/library.h"

#include <QEvent>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_bar_strip.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/frameless_scroll_area.h"
#include "kit/widgets/page_container.h"
#include "pages/library/effect_color_schemes.h"
#include "pages/library/effect_mixes.h"
#include "pages/library/effects.h"

namespace glowmere {

Library::Library(LibraryEngine engine, QWidget* parent)
    : QWidget(parent), controller_(new TabController(3, 0, this)) {
  tabView_ = new AppTabBarView(
      {.pages = {},
       .builders = {[engine] { return new EffectMixes(engine); }, [engine] { return new Effects(engine); },
                    [engine] { return new EffectColorSchemes(engine); }},
       .controller = controller_});
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 20, 0, 0);
  tabStrip_ = new TabBarStrip;
  column->addWidget(tabStrip_);
  // Below the bar, which stays in view, the tab's page scrolls as a whole when the window is smaller
  // than it.
  column->addWidget(framelessScrollArea(tabView_), 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new PageContainer(content, {}));
  buildTabBar();
}

void Library::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) buildTabBar();
}

// The captions follow the page's language, so the bar is rebuilt when it changes.
void Library::buildTabBar() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  tabLabels_ = {texts.effectMixNoun(2), texts.effectNoun(2), texts.colorSchemeNoun(2)};
  auto* bar = new AppTabBar({.tabs = tabLabels_, .controller = controller_, .guardNavigation = true});
  tabStrip_->setBar(bar);
  tabBar_ = bar;
}

}  // namespace glowmere
