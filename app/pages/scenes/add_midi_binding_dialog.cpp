/*
 * Shows the last MIDI event as text and lets the user store it as a binding. The widget keeps no
 * event of its own: when the model emits changed, rebuild reads the model again and sets the
 * labels and the Add button from it. Opening builds the widget, places it in a dialog and only
 * then starts listening. Add runs a coroutine that closes the dialog once the binding is stored.
 */
#include "pages/scenes/add_midi_binding_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/common/unawaited_task.h"
#include "pages/scenes/midi_display.h"

namespace glowmere {

AddMidiBindingDialog::AddMidiBindingDialog(MidiBindingEngine engine, engine::MidiAction action,
                                           QWidget* parent)
    : QWidget(parent),
      model_(new MidiBindingDialogModel(engine.midi, engine.scenes, std::move(action), this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);
  auto* title = new QLabel();
  title->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title);
  column->addSpacing(18);
  column->addStretch(1);
  event_ = plainLabel();
  event_->setAlignment(Qt::AlignCenter);
  event_->setWordWrap(true);
  column->addWidget(event_);
  replace_ = plainLabel();
  replace_->setAlignment(Qt::AlignCenter);
  replace_->setWordWrap(true);
  column->addStretch(1);
  column->addWidget(replace_);
  column->addStretch(1);
  add_ = new AppButton({{}, {}, AppButtonStyle::primary});
  auto* cancel = new AppButton({});
  column->addWidget(new DialogButtons({cancel, AppSpacer::w4(), add_}));
  connect(model_, &MidiBindingDialogModel::changed, this, &AddMidiBindingDialog::rebuild);
  // Title and cancel are captured as pointers because no member holds them. The pass ends with
  // rebuild, since the message and the Add button carry translated texts too.
  const auto showTexts = [this, title, cancel] {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    title->setText(texts.addMidiBinding());
    cancel->setParams(
        {texts.cancelButtonLabel(), [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
    rebuild();
  };
  showTexts();
  textsFollowLocale(this, showTexts);
}

QString AddMidiBindingDialog::messageText() const {
  // isHidden tells what rebuild set, even while the dialog itself is not on screen yet; isVisible
  // would be false then.
  if (replace_->isHidden()) return event_->text();
  return event_->text() + QStringLiteral("\n") + replace_->text();
}

void AddMidiBindingDialog::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  const std::optional<engine::MidiEvent>& event = model_->lastEvent();
  if (!event) {
    event_->setText(texts.pressMidiControllerButton());
  } else {
    // A port named Keys, channel 0 and number 60 give three lines: Keys, the channel text for 1,
    // and Note 60.
    event_->setText(event->port.name + QStringLiteral("\n") +
                    texts.midiChannel(MidiEventDisplay::channelString(*event)) + QStringLiteral("\nNote ") +
                    QString::number(event->number));
  }
  const std::optional<QString> bound = model_->boundActionText(texts);
  replace_->setText(bound ? texts.replaceMidiBinding(*bound) : QString());
  replace_->setHidden(!bound);
  // Without an event the callback is empty, so addAndClose cannot start from the button.
  add_->setParams({texts.add(),
                   model_->canAdd() ? std::function<void()>([this] {
                     runUnawaited(addAndClose(), QString::fromUtf8(MidiBindingDialogModel::kLoggerName),
                                  QStringLiteral("Adding a MIDI binding"));
                   })
                                    : std::function<void()>(),
                   AppButtonStyle::primary});
}

QCoro::Task<> AddMidiBindingDialog::addAndClose() {
  // The widget may be destroyed while the engine stores the binding, so self is tested before this
  // is used again. An answer of false leaves the dialog open.
  QPointer<AddMidiBindingDialog> self(this);
  const bool stored = co_await model_->addBinding();
  if (self && stored) AppDialog::closeWith(this);
}

AppDialog* showAddMidiBindingDialog(engine::MidiAction action, QWidget* parent, MidiBindingEngine engine) {
  auto* content = new AddMidiBindingDialog(engine, std::move(action));
  AppDialog* dialog = openAppDialog(parent, content, {.height = 400, .width = 400});
  MidiBindingDialogModel* model = &content->model();
  // Connected before listen, so the way to stop the stream is in place before the first event. The
  // model is the connection's context, so the lambda cannot run once the model is gone.
  QObject::connect(dialog, &AppDialog::finishedWith, model, [model] { model->close(); });
  model->listen();
  return dialog;
}

}  // namespace glowmere
