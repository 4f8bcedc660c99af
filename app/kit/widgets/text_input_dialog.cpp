/*
 * Builds a prompt of a title, a field and two buttons, and keeps the submit button in step with
 * what is typed. Each edit goes through onChanged(), which stores it in text_ and sets the submit
 * button up again; onSubmit(), reached from the button or from the field, hands text_ to the
 * caller and closes the dialog. showTexts() fills in the labels, at construction and again when
 * the locale changes.
 */
#include "kit/widgets/text_input_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_buttons.h"

namespace glowmere {

TextInputDialog::TextInputDialog(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  title_ = plainLabel();
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title_);
  column->addStretch(1);

  field_ = new AppTextBox({.maxLines = params_.maxLines,
                           .autofocus = true,
                           .onChanged = [this](const QString& text) { onChanged(text); },
                           .onSubmitted = [this](const QString&) { onSubmit(); },
                           .style = params_.inputTextStyle});
  column->addWidget(field_);
  column->addStretch(1);

  cancel_ = new AppButton({QString(), {}, AppButtonStyle::secondary});
  submit_ = new AppButton({QString(), {}, AppButtonStyle::primary});
  column->addWidget(new DialogButtons({cancel_, AppSpacer::w4(), submit_}));
  // Writes to the title, the field and both buttons, so it has to come after all of them are
  // created; the buttons have empty labels until then.
  showTexts();
  textsFollowLocale(this, [this] { showTexts(); });
}

void TextInputDialog::showTexts() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(params_.title(texts));
  field_->setHintText(params_.placeholder ? params_.placeholder(texts) : QString());
  cancel_->setParams(
      {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
  showSubmitButton();
}

void TextInputDialog::showSubmitButton() {
  // Stays empty while there is no text, and a submit button without an action is the disabled one.
  std::function<void()> submit;
  if (!text_.isEmpty()) submit = [this] { onSubmit(); };
  submit_->setParams({params_.submitLabel(AppLocalizations::of(*this)), submit, AppButtonStyle::primary});
}

void TextInputDialog::onChanged(const QString& text) {
  text_ = text;
  showSubmitButton();
}

void TextInputDialog::onSubmit() {
  // The field's own submit comes here too and is refused while the text is empty.
  if (text_.isEmpty()) return;
  // The caller gets the text before the dialog is told to close.
  if (params_.onSubmit) params_.onSubmit(text_);
  AppDialog::closeWith(this);
}

AppDialog* showTextInputDialog(QWidget* parent, std::function<void(const QString&)> onSubmit,
                               CatalogueText submitLabel, CatalogueText title, TextInputOptions options) {
  auto* content =
      new TextInputDialog({std::move(title), std::move(submitLabel), std::move(onSubmit),
                           std::move(options.placeholder), options.maxLines, options.inputTextStyle});
  // The height grows by 35 for each line: 150 for one line, 220 for three.
  return openAppDialog(parent, content, {.height = 35 * options.maxLines + 115, .width = options.width});
}

}  // namespace glowmere
