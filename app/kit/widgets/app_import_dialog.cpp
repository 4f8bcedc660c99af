/*
 * Shows an import run as a title over a body that is built anew whenever the model reports a
 * change. The model's signal leads to rebuild(), which asks buildBody() for the widgets of the
 * current phase, and their buttons call back into the model or close the dialog. Progress and
 * errors are read from the model each time, so a rebuild for another reason, such as a new locale,
 * loses nothing.
 */
#include "kit/widgets/app_import_dialog.h"

#include <QEvent>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_progress_bar.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/dialog_buttons.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {

// The model is a child of this widget and goes with it. It isn't started here, so the body for its
// initial phase comes from the direct rebuild() at the end.
AppImportDialog::AppImportDialog(ImportDialogModel::FileChooser chooser, ImportDialogModel::Importer importer,
                                 std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent),
      model_(new ImportDialogModel(std::move(chooser), std::move(importer), this)),
      onFinish_(std::move(onFinish)),
      title_(plainLabel()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title_);
  // 17.5 in the design; whole units here.
  column->addSpacing(18);
  connect(model_, &ImportDialogModel::changed, this, &AppImportDialog::rebuild);
  connect(model_, &ImportDialogModel::closeRequested, this, [this] { AppDialog::closeWith(this); });
  rebuild();
}

QString AppImportDialog::messageLine() const {
  return message_ ? message_->text() : QString();
}

void AppImportDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void AppImportDialog::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(model_->phase() == ImportPhase::finished ? texts.importComplete() : texts.importingFiles());
  QWidget* body = buildBody();
  if (body_) {
    // The old body may hold the button whose press led here: it goes once the press is over.
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
  static_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);
  // A child added to a parent already on screen isn't shown at once; before the dialog's first
  // show, the parent brings the body up with itself.
  if (isVisible()) body_->show();
}

QWidget* AppImportDialog::buildBody() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The old label lives on until its deferred deletion, so without this reset messageLine() would
  // still return its text in selectingFiles, which adds no line of its own.
  message_ = nullptr;
  const auto addMessage = [&](const QString& text) {
    // The lines name files and carry the importer's errors: plain text.
    message_ = plainLabel(text);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(message_, 1);
  };

  switch (model_->phase()) {
    case ImportPhase::selectingFiles:
      break;
    case ImportPhase::importing: {
      const int total = static_cast<int>(model_->paths().size());
      column->addStretch(1);
      // The bar counts the files already done, the line below it the one in work: at index 1 of 4
      // the bar stands at 0.25 and the line is given 2 and 4. An empty list gives 0 instead of a
      // division by zero.
      column->addWidget(new AppProgressBar(total > 0 ? static_cast<double>(model_->index()) / total : 0.0));
      column->addSpacing(16);
      addMessage(texts.importingFileOf(model_->index() + 1, total));
      // addMessage() lets the line take the spare height, which pushes buttons to the bottom; here
      // the two outer stretches must share it to keep the block centred.
      column->setStretchFactor(message_, 0);
      column->addSpacing(8);
      auto* path = new ElidedLabel(model_->currentPath().value_or(QString()));
      path->setFont(AppMaterial::themeData().text(TextRole::bodySmall));
      column->addWidget(path);
      column->addStretch(1);
      break;
    }
    case ImportPhase::showError: {
      addMessage(model_->errorLine(texts));
      if (model_->currentPath()) message_->setToolTip(plainToolTip(*model_->currentPath()));
      auto* cancel = new AppButton(
          {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
      auto* skip = new AppButton({texts.skip(), [this] { model_->skip(); }, AppButtonStyle::primary});
      column->addWidget(new DialogButtons({cancel, AppSpacer::w4(), skip}));
      break;
    }
    case ImportPhase::finished: {
      addMessage(model_->summaryLine(texts));
      auto* finish = new AppButton({texts.finish(),
                                    [this] {
                                      // The callback runs before the dialog closes, and from this
                                      // button only: Cancel and the model's closeRequested skip
                                      // it.
                                      if (onFinish_) onFinish_();
                                      AppDialog::closeWith(this);
                                    },
                                    AppButtonStyle::primary});
      column->addWidget(new DialogButtons({finish}));
      break;
    }
  }
  return body;
}

AppDialog* showAppImportDialog(QWidget* parent, ImportDialogModel::Importer importer,
                               std::function<void()> onFinish, ImportDialogModel::FileChooser chooser) {
  auto* content = new AppImportDialog(std::move(chooser), std::move(importer), std::move(onFinish));
  AppDialog* dialog = openAppDialog(parent, content, {.height = 200, .width = 200});
  // Started only once the dialog is open, so that a close request from the model finds a dialog to
  // close.
  content->model().start();
  return dialog;
}

}  // namespace glowmere
