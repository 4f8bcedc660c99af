/*
 * Fetches the release notes in a coroutine started by the constructor and holds them in
 * dueWhenShown_ until the window can show them. The finished check, a Show event of the wrapper
 * and an expose event of its window all end in openWhenHomeShows, which either opens the dialog or
 * leaves the notes for the next of these events. Taking the notes out of dueWhenShown_ makes
 * several attempts end in one dialog.
 */
#include "update/ui/release_notes_wrapper.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <exception>

#include "kit/widgets/app_dialog.h"
#include "kit/widgets/wrap_child.h"
#include "logging/logger.h"
#include "update/client/update_failure_log.h"
#include "update/ui/app_release_notes_dialog.h"

namespace glowmere::update {

ReleaseNotesWrapper::ReleaseNotesWrapper(QWidget* child, engine::AppReleasesApi& releases,
                                         logging::LogFacility& facility, QWidget* parent)
    : QWidget(parent), releases_(releases), facility_(facility) {
  wrapChild(this, child, {});
  checkForReleaseNotes(this, releases_, facility_);
}

// Static, with everything passed as a parameter, because the wrapper may be destroyed while a call
// is awaited: no member may be touched until `self` has been checked. The calls run one after
// another, and a failure in the last one drops the version already read too.
QCoro::Task<void> ReleaseNotesWrapper::checkForReleaseNotes(QPointer<ReleaseNotesWrapper> self,
                                                            engine::AppReleasesApi& releases,
                                                            logging::LogFacility& facility) {
  QString version;
  QString notes;
  try {
    if (!co_await releases.qxrootApiAppReleasesIsNewRelease()) {
      co_return;
    }
    version = co_await releases.qxrootApiAppReleasesGetLatestReleaseVersion();
    notes = co_await releases.qxrootApiAppReleasesGetNewReleaseNotes();
  } catch (const std::exception& error) {
    // Nothing is shown to the user; the notes stay due for the next start.
    logging::Logger(kUpdateLoggerName, facility)
        .log(logging::log_levels::kWarning,
             QStringLiteral("The release notes could not be read: ") + QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) {
    co_return;
  }
  QTimer::singleShot(0, self.data(), [self, version, notes] { self->showDialog(version, notes); });
}

bool ReleaseNotesWrapper::event(QEvent* event) {
  if (event->type() == QEvent::Show && dueWhenShown_) {
    QTimer::singleShot(0, this, [this] { openWhenHomeShows(); });
  }
  return QWidget::event(event);
}

bool ReleaseNotesWrapper::eventFilter(QObject* watched, QEvent* event) {
  // The window paints while it handles its expose: the dialog opens on the turn after.
  if (event->type() == QEvent::Expose && dueWhenShown_) {
    // If this expose event left the window still unexposed, openWhenHomeShows installs the filter
    // again.
    watched->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { openWhenHomeShows(); });
  }
  return QWidget::eventFilter(watched, event);
}

void ReleaseNotesWrapper::showDialog(const QString& version, const QString& notes) {
  dueWhenShown_.emplace(version, notes);
  openWhenHomeShows();
}

// May be called at any time and repeatedly. Without notes, or while the wrapper is hidden or has
// no native window, it changes nothing, and notes that are due stay due.
void ReleaseNotesWrapper::openWhenHomeShows() {
  QWindow* shown = isVisible() ? window()->windowHandle() : nullptr;
  if (!dueWhenShown_ || !shown) return;
  // Home's first frame comes first; the dialog's own window must not hold it up.
  if (!shown->isExposed()) {
    // Qt keeps a filter installed twice on one object only once, so repeated attempts do not
    // multiply the events.
    shown->installEventFilter(this);
    return;
  }
  // Emptied before the dialog opens: a turn already queued by another Show or expose event then
  // finds nothing due.
  const auto [version, notes] = *std::exchange(dueWhenShown_, std::nullopt);
  openAppDialog(this, new AppReleaseNotesDialog(version, notes, releases_, facility_),
                {.heightFactor = AppReleaseNotesDialog::kWindowFactor,
                 .widthFactor = AppReleaseNotesDialog::kWindowFactor});
}

}  // namespace glowmere::update
