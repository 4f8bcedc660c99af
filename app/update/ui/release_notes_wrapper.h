#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "bridge/api/app_releases_api.h"
#include "logging/log_facility.h"

namespace glowmere::update {

// Placed around the home page: once per creation it asks the engine whether the notes of the
// running release are due and, when they are, opens the release notes dialog after the current
// frame, only while the wrapper is on screen: notes due before the window is first shown open once
// its first frame is painted, and notes due after it closed open no window of their own. A failing engine
// call ends the check without a dialog; it is logged on "glowmere.updates". Shows its child unchanged.
class ReleaseNotesWrapper : public QWidget {
  Q_OBJECT

 public:
  // `releases` and `facility` must outlive the wrapper and any dialog it opens.
  ReleaseNotesWrapper(QWidget* child, engine::AppReleasesApi& releases,
                      logging::LogFacility& facility = logging::LogFacility::instance(),
                      QWidget* parent = nullptr);

 private:
  static QCoro::Task<void> checkForReleaseNotes(QPointer<ReleaseNotesWrapper> self,
                                                engine::AppReleasesApi& releases,
                                                logging::LogFacility& facility);
  void showDialog(const QString& version, const QString& notes);
  void openWhenHomeShows();
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  engine::AppReleasesApi& releases_;
  logging::LogFacility& facility_;
  // Notes due while the wrapper was hidden or its window not yet painted, opened once it is.
  std::optional<std::pair<QString, QString>> dueWhenShown_;
};

}  // namespace glowmere::update
