#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_button.h"
#include "update/controller/update_state.h"

namespace glowmere::update {

// What a button of the update dialog does.
enum class UpdateDialogAction {
  // Closes the dialog.
  close,
  // Skips the offered version, then closes.
  skip,
  // Downloads the offer; the dialog stays and follows the download.
  download,
  // Starts the download a support policy requires; its failure shows as the failed state.
  startDownload,
  // Opens the fresh-install address in the browser, then closes.
  freshDownload,
  // Hands the ready stage to the installer; the dialog follows the install.
  install,
  // Checks again and downloads what the check offers.
  retry,
};

struct UpdateDialogButton {
  QString label;
  AppButtonStyle style;
  UpdateDialogAction action;
};

// The body of the update dialog for one state.
struct UpdateDialogBody {
  enum class Kind {
    // A message.
    message,
    // A message above a progress bar.
    progress,
    // A progress ring above a message, centred.
    installing,
    // A message, then the error's text form in the small body style, selectable.
    failed,
    // A centred progress ring.
    waiting,
  };

  UpdateDialogBody(Kind kind, QString message = {}, std::optional<double> progress = {},
                   QString errorText = {})
      : kind(kind), message(std::move(message)), progress(progress), errorText(std::move(errorText)) {}

  Kind kind;
  QString message;
  // Received over total bytes; none when the total is not above 0 (the bar runs without a value).
  std::optional<double> progress;
  QString errorText;
};

// One state of the update dialog: its title, its body and its buttons in the order given to the
// row of dialog buttons (which shows them right-aligned in reverse, the primary one leftmost).
struct UpdateDialogContent {
  QString title;
  UpdateDialogBody body;
  std::vector<UpdateDialogButton> buttons;
};

UpdateDialogContent updateDialogContent(const UpdateState& state, const AppLocalizations& texts);

}  // namespace glowmere::update
