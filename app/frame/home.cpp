#include "frame/home.h"

#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_rail.h"
#include "kit/widgets/app_icon.h"
#include "onboarding/route_observer.h"
#include "pages/about/about.h"
#include "pages/library/library.h"
#include "pages/scenes/scenes_page.h"
#include "pages/settings/settings_pages.h"

namespace glowmere {

namespace {

// Glyphs of the installed sans face standing for a landscape, shelved records and settings controls.
constexpr char32_t kScenesIcon = U'\u25B3';
constexpr char32_t kLibraryIcon = U'\u25A4';
constexpr char32_t kSettingsIcon = U'\u2699';

std::function<QWidget*()> whiteIcon(char32_t glyph) {
  return [glyph] { return new AppIcon({.icon = glyph, .color = QColor(Qt::white)}); };
}

}  // namespace

Home::Home(OnboardingParams params, engine::LumenLibApi& engine, OnboardingEngine::TimerFactory timers,
           QWidget* parent)
    : QWidget(parent), params_(std::move(params)), engine_(engine), timers_(std::move(timers)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// The tutorial follows what the pages publish, and a page going away publishes that its scene is
// closed: the tutorial goes first, so it never rebuilds inside a window being torn down.
Home::~Home() {
  delete overlay_;
}

void Home::setStoredState(std::optional<bool> dismissed, std::optional<QString> stage) {
  params_.dismissed = dismissed;
  params_.stage = stage;
  if (overlay_) overlay_->setStoredState(std::move(dismissed), std::move(stage));
}

void Home::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!rail_) buildRail();
}

void Home::buildRail() {
  engine::LumenLibApi& engine = engine_;
  std::vector<AppRailItem> items{
      {QStringLiteral("scenes"), whiteIcon(kScenesIcon),
       [](const AppLocalizations& l10n) { return l10n.scene(2); },
       [&engine] {
         return new ScenesPage(ScenesEngine{engine, engine, engine, engine, engine, engine, engine, engine});
       }},
      {std::nullopt, whiteIcon(kLibraryIcon), [](const AppLocalizations& l10n) { return l10n.library(); },
       [&engine, &files = files_] {
         return new Library(LibraryEngine{engine, engine, engine, engine, engine, files});
       }},
      {QStringLiteral("settings"), whiteIcon(kSettingsIcon),
       [](const AppLocalizations& l10n) { return l10n.settingNoun(2); },
       [&engine] {
         SettingsPages pages = settingsPages(SettingsEngine{{engine, engine},
                                                            FixturesEngine{engine, engine, engine},
                                                            FixtureDevicesEngine{engine, engine},
                                                            MidiPageEngine{engine, engine}});
         pages.about = [] { return new About; };
         return new Settings(std::move(pages));
       }},
  };
  overlay_ = new OnboardingOverlay(params_, OnboardingEngine{engine, engine, engine, engine, timers_});
  rail_ = new AppRail({std::move(items), kRailWidth, overlay_});
  // The tutorial's card floats over the pages; only where no corner leaves its step's control
  // uncovered does the page end above it.
  rail_->setPageBottomInset(overlay_->room());
  connect(overlay_, &OnboardingOverlay::roomChanged, rail_, &AppRail::setPageBottomInset);
  routeObserver.observe(*rail_);
  layout()->addWidget(rail_);
}

}  // namespace glowmere
