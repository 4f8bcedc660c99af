#pragma once

#include <QString>
#include <QWidget>

#include "bridge/api/app_releases_api.h"
#include "kit/markdown/app_markdown_document.h"
#include "logging/log_facility.h"

namespace glowmere::update {

// The notes of a newly installed release: "Updated to <version>", the notes as markdown and one OK
// button. OK acknowledges the release (without waiting; a failure is logged on
// "glowmere.updates") and closes; closing any other way leaves the notes due for the next start.
class AppReleaseNotesDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 20;
  static constexpr int kGap = 8;
  // Of the window's width and height.
  static constexpr double kWindowFactor = 0.8;

  AppReleaseNotesDialog(const QString& version, const QString& notes, engine::AppReleasesApi& releases,
                        logging::LogFacility& facility = logging::LogFacility::instance(),
                        QWidget* parent = nullptr);

  // The markdown look of the notes: paragraphs in the medium body style, first-level headings in
  // the medium title style, second-level ones in the small title style, rules 2 high in the
  // divider colour, 20 of padding left and right.
  static AppMarkdownStyle notesStyle();

 private:
  void acknowledge();

  engine::AppReleasesApi& releases_;
  logging::LogFacility& facility_;
};

}  // namespace glowmere::update
