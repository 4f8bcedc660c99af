/*
 * Shows a version's notes above a single OK button, whose press starts the acknowledgement and
 * closes the dialog at once. The request runs as a free coroutine that refers to the releases API
 * and the log facility, not to the widget, so it can finish after the dialog is gone; those two
 * must therefore outlive it.
 */
#include "update/ui/app_release_notes_dialog.h"

#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/markdown/app_markdown.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/dialog_buttons.h"
#include "logging/logger.h"
#include "update/client/update_failure_log.h"

namespace glowmere::update {

namespace {

// The same in every language.
const QString kTitlePrefix = QStringLiteral("Updated to ");

QCoro::Task<void> acknowledgeRelease(engine::AppReleasesApi& releases, logging::LogFacility& facility) {
  // The task is dropped by its caller, so an exception that got past here would reach nobody.
  try {
    co_await releases.qxrootApiAppReleasesAcknowledgeRelease();
  } catch (const std::exception& error) {
    logging::Logger(kUpdateLoggerName, facility)
        .log(logging::log_levels::kWarning,
             QStringLiteral("The release could not be acknowledged: ") + QString::fromUtf8(error.what()));
  }
}

}  // namespace

AppMarkdownStyle AppReleaseNotesDialog::notesStyle() {
  const AppThemeData theme = AppMaterial::themeData();
  // Starts from the theme's style, so whatever is not set below keeps the theme's value.
  AppMarkdownStyle style = AppMarkdownStyle::fromTheme();
  style.paragraph = theme.text(TextRole::bodyMedium);
  style.h1 = theme.text(TextRole::titleMedium);
  style.h2 = theme.text(TextRole::titleSmall);
  style.ruleHeight = 2;
  style.ruleColor = theme.dividerColor;
  style.horizontalPadding = 20;
  return style;
}

AppReleaseNotesDialog::AppReleaseNotesDialog(const QString& version, const QString& notes,
                                             engine::AppReleasesApi& releases, logging::LogFacility& facility,
                                             QWidget* parent)
    : QWidget(parent), releases_(releases), facility_(facility) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(0);
  QLabel* title = plainLabel(kTitlePrefix + version);
  title->setFont(AppMaterial::themeData().text(TextRole::headlineLarge));
  column->addWidget(title);
  column->addWidget(new AppMarkdown(notes, notesStyle()), 1);
  column->addSpacing(kGap);
  auto* ok = new AppButton({});
  column->addWidget(new DialogButtons({ok}));
  // Replaces the button's parameters as a whole, so the press handler and the style are passed
  // again with each new label.
  const auto showOkLabel = [this, ok] {
    ok->setParams(
        {AppLocalizations::of(*this).okButtonLabel(), [this] { acknowledge(); }, AppButtonStyle::primary});
  };
  showOkLabel();
  textsFollowLocale(this, showOkLabel);
}

void AppReleaseNotesDialog::acknowledge() {
  // The coroutine runs up to its first suspension before the dialog closes.
  acknowledgeRelease(releases_, facility_);
  AppDialog::closeWith(this);
}

}  // namespace glowmere::update
