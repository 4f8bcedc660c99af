/*
 * Lays out the version panel and keeps its status line in step with the updater. Being shown or
 * reparented makes the panel look up the update holder above it; the holder's signal leads to its
 * controller, and the controller's signal refreshes the text. A locale change sets the button
 * labels again and ends in the same status refresh.
 */
#include "pages/about/version_information.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_link_button.h"
#include "update/ui/app_updates.h"

namespace glowmere {

const QString VersionInformation::kCommunityUrl = QStringLiteral("https://discord.glowmere.invalid/invite");

namespace {

// Merges several lambdas into one visitor, whose overloads std::visit chooses by the held type. A
// state with no matching lambda fails to compile, so a new state cannot be forgotten. C++20
// deduces the template arguments of such an aggregate from its braces.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

VersionInformation::VersionInformation(std::function<void()> navigateToLicense, QWidget* parent)
    : QWidget(parent),
      navigateToLicense_(std::move(navigateToLicense)),
      version_(new QLabel(versionString())),
      status_(new QLabel),
      link_(new AppLinkButton(QStringLiteral("Join our Discord"),
                              [] { QDesktopServices::openUrl(QUrl(kCommunityUrl)); })),
      acknowledgments_(new AppButton({})),
      check_(new AppButton({})) {
  auto* name = new QLabel(QStringLiteral("Glowmere"));
  name->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  auto* rights = new QLabel(QStringLiteral("© 2026 Brightfold Inc.\nAll rights reserved."));
  rights->setAlignment(Qt::AlignHCenter);
  status_->setObjectName(QStringLiteral("updateStatus"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(acknowledgments_);
  buttons->addWidget(check_);
  buttons->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  // The element type is spelled out because the pointers have different classes, from which no
  // common type would be deduced.
  for (QWidget* line : std::initializer_list<QWidget*>{name, version_, status_, link_, rights}) {
    column->addWidget(line, 0, Qt::AlignHCenter);
  }
  column->addLayout(buttons);
  column->addStretch(1);
  // Gives the two buttons, created with empty parameters, their labels and handlers, and the
  // status line its first text.
  retranslate();
}

QString VersionInformation::versionString() {
  return QStringLiteral("Version ") + QCoreApplication::applicationVersion();
}

// Maps each state to one localized line. An available update and one that needs a fresh install
// read the same, while a failure reads differently depending on whether it came at the check.
QString VersionInformation::statusText(const update::UpdateState& state, const AppLocalizations& texts) {
  return std::visit(
      Overloaded{[&](const update::UpdateIdle&) { return texts.upToDate(); },
                 [&](const update::UpdateChecking&) { return texts.checkingForUpdate(); },
                 [&](const update::UpdateAvailable&) { return texts.updateAvailable(); },
                 [&](const update::UpdateFreshInstallRequired&) { return texts.updateAvailable(); },
                 [&](const update::UpdateBlockedBySupportPolicy&) { return texts.updateRequired(); },
                 [&](const update::UpdateDownloading&) { return texts.downloadingUpdate(); },
                 [&](const update::UpdateReadyToInstall&) { return texts.updateDownloaded(); },
                 [&](const update::UpdateInstalling&) { return texts.installingUpdate(); },
                 [&](const update::UpdateFailed& failed) {
                   return update::failedAtCheck(failed) ? texts.updateCheckFailed() : texts.updateFailed();
                 }},
      state);
}

bool VersionInformation::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
    // A parent change is reported only to the widget that was moved, so a holder that came in
    // further up is picked up when the panel is shown.
    case QEvent::Show:
      attachToUpdates();
      break;
    case QEvent::LocaleChange:
      retranslate();
      break;
    default:
      break;
  }
  return handled;
}

void VersionInformation::attachToUpdates() {
  update::AppUpdatesState* updates = update::AppUpdates::of(this);
  // The panel can be shown many times under one holder; returning here keeps each show from adding
  // another connection.
  if (updates == updates_) return;
  // Drops every connection from the old holder to this panel, so its later signals no longer reach
  // the status line.
  if (updates_) disconnect(updates_, nullptr, this, nullptr);
  updates_ = updates;
  if (updates_)
    connect(updates_, &update::AppUpdatesState::controllerChanged, this, &VersionInformation::updateStatus);
  updateStatus();
}

// Serves as the slot for both a changed controller and a changed state. It rewires only when the
// controller differs; otherwise each state change would add one more connection to itself.
void VersionInformation::updateStatus() {
  update::VernaLiftController* controller = updates_ ? updates_->controller() : nullptr;
  if (controller != controller_) {
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_) {
      connect(controller_, &update::VernaLiftController::stateChanged, this,
              &VersionInformation::updateStatus);
    }
  }
  const AppLocalizations& texts = AppLocalizations::of(*this);
  // Until there is a controller to ask, the line reads as if a check were running.
  status_->setText(controller_ ? statusText(controller_->state(), texts) : texts.checkingForUpdate());
}

void VersionInformation::retranslate() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  acknowledgments_->setParams({.label = texts.acknowledgments(),
                               .onPressed =
                                   [this] {
                                     if (navigateToLicense_) navigateToLicense_();
                                   },
                               .style = AppButtonStyle::secondary});
  check_->setParams({.label = QStringLiteral("Check for updates"),
                     .onPressed =
                         [this] {
                           // The holder is looked up at the press, so one attached after this
                           // handler was set is used. With no holder the press does nothing.
                           if (updates_) updates_->checkForUpdates();
                         },
                     .style = AppButtonStyle::secondary});
  // The status text is localized too, so it has to follow the language along with the labels.
  updateStatus();
}

}  // namespace glowmere
