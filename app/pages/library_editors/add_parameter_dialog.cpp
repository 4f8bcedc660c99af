/*
 * Collects a name and a type for a new effect parameter, builds the parameter and passes it to
 * onAdded_. Typing goes through showAddButton and choosing a type through showTexts; both the Add
 * button and Enter lead to startAdd, which starts the coroutine add. name_ and kind_ hold the
 * input, and adding_ marks an add under way, so that startAdd ignores further requests until that
 * one fails or the dialog closes.
 */
#include "pages/library_editors/add_parameter_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/common/unawaited_task.h"

namespace glowmere {

namespace {

constexpr int kLabelWidth = 50;
constexpr int kFieldWidth = 150;
constexpr int kParameterGap = 8;

using engine::EffectParameterType;

// The fixed label width lines up the fields of separate rows, and the closing stretch takes the
// spare width so the field is not pushed away from its label.
QHBoxLayout* fieldRow(QLabel* label, QWidget* field) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  label->setFixedWidth(kLabelWidth);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label);
  row->addSpacing(kParameterGap);
  row->addWidget(field);
  row->addStretch(1);
  return row;
}

std::vector<AppDropDownItem<EffectParameterType>> kindItems(const AppLocalizations& texts) {
  return {{.label = texts.parameterKindColor(), .value = EffectParameterType::color},
          {.label = QStringLiteral("Palette"), .value = EffectParameterType::palette},
          {.label = texts.parameterKindInteger(), .value = EffectParameterType::integer},
          {.label = texts.parameterKindFloat(), .value = EffectParameterType::float_},
          {.label = texts.parameterKindBoolean(), .value = EffectParameterType::boolean}};
}

}  // namespace

AddParameterDialog::AddParameterDialog(engine::EffectColorApi& colors, OnAdded onAdded, QWidget* parent)
    : QWidget(parent), colors_(colors), onAdded_(std::move(onAdded)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  title_ = new QLabel;
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title_);
  column->addStretch(1);
  nameLabel_ = new QLabel;
  nameField_ = new AppTextBox({.autofocus = true,
                               .onChanged =
                                   [this](const QString& text) {
                                     name_ = text;
                                     showAddButton();
                                   },
                               // Enter in the field answers as the default button does.
                               .onSubmitted = [this](const QString&) { startAdd(); }});
  nameField_->setFixedWidth(kFieldWidth);
  column->addLayout(fieldRow(nameLabel_, nameField_));
  column->addSpacing(kParameterGap);
  kindField_ = new AppDropDown<EffectParameterType>({});
  column->addLayout(fieldRow(new QLabel(QStringLiteral("Type")), kindField_));
  column->addStretch(1);
  // Both buttons start without text or action; the showTexts call below fills them, as it does
  // again after a language change.
  cancel_ = new AppButton({QString(), {}, AppButtonStyle::secondary});
  add_ = new AppButton({QString(), {}, AppButtonStyle::primary});
  column->addWidget(new DialogButtons({cancel_, AppSpacer::w4(), add_}));
  showTexts();
}

void AddParameterDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) showTexts();
}

void AddParameterDialog::showTexts() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(texts.addParameterTitle());
  nameLabel_->setText(texts.parameterName());
  kindField_->setParams({.items = kindItems(texts),
                         .onSelected =
                             [this](const EffectParameterType& kind) {
                               kind_ = kind;
                               showTexts();
                             },
                         .selected = kind_,
                         .width = kFieldWidth});
  cancel_->setParams(
      {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
  showAddButton();
}

void AddParameterDialog::showAddButton() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  std::function<void()> onAdd;
  // An empty function is passed while the name is empty or an add is running, so a press has
  // nothing to call.
  if (!name_.isEmpty() && !adding_) onAdd = [this] { startAdd(); };
  add_->setParams({texts.add(), std::move(onAdd), AppButtonStyle::primary});
}

void AddParameterDialog::startAdd() {
  // Enter reaches this without passing the button, so the button's conditions are checked again.
  if (adding_ || name_.isEmpty()) return;
  // Set before add() is called because a QCoro task runs at once up to its first suspension. A
  // failure before that point resets adding_ inside the call, and setting it afterwards would
  // leave it true for good.
  adding_ = true;
  showAddButton();
  runUnawaited(add(), QString::fromUtf8(kLoggerName), QStringLiteral("Adding a parameter"));
}

QCoro::Task<> AddParameterDialog::add() {
  const QPointer<AddParameterDialog> self(this);
  // Copied before the wait, so typing meanwhile does not change the parameter being added.
  const QString name = name_;
  std::exception_ptr failure;
  try {
    std::optional<engine::EffectParameter> parameter;
    switch (kind_) {
      case EffectParameterType::color:
      case EffectParameterType::palette: {
        // Also settled before the wait: a type chosen meanwhile cannot turn a palette into a
        // colour.
        const bool palette = kind_ == EffectParameterType::palette;
        engine::EffectColor black = co_await colors_.qxrootApiEffectColorEffectColorFromRgb(0, 0, 0);
        // The dialog may have been destroyed during the wait; then its members cannot be touched
        // and onAdded_ is not called.
        if (!self) co_return;
        parameter = palette ? engine::EffectParameter::palette(name, {std::move(black)})
                            : engine::EffectParameter::color(name, std::move(black));
        break;
      }
      case EffectParameterType::integer:
        parameter = engine::EffectParameter::integer(name, 0, 0, 100);
        break;
      case EffectParameterType::float_:
        parameter = engine::EffectParameter::float_(name, 0.0, 0.0, 100.0);
        break;
      case EffectParameterType::boolean:
        parameter = engine::EffectParameter::boolean(name, false);
        break;
    }
    if (onAdded_) onAdded_(*parameter);
    // adding_ stays true here, so Enter cannot start a second add while the dialog closes.
    AppDialog::closeWith(this);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The dialog stays open; Add may be pressed again.
  if (self) {
    adding_ = false;
    showAddButton();
  }
  // Rethrown after the button is restored, so the task still fails and runUnawaited receives the
  // error.
  std::rethrow_exception(failure);
}

// Returns without waiting for an answer; the new parameter arrives through onAdded, and not at all
// if the user cancels.
AddParameterDialog* showAddParameterDialog(QWidget* parent, engine::EffectColorApi& colors,
                                           AddParameterDialog::OnAdded onAdded) {
  auto* dialog = new AddParameterDialog(colors, std::move(onAdded));
  openAppDialog(parent, dialog,
                DialogOptions{.height = AddParameterDialog::kHeight, .width = AddParameterDialog::kWidth});
  return dialog;
}

}  // namespace glowmere
