/*
 * Turns the engine's MIDI events into the state the dialog shows. listen passes each event to its
 * own handleMidiEvent coroutine, so several lookups can overlap; the counter events_ decides whose
 * answer counts. addBinding then stores the event that was accepted last.
 */
#include "pages/scenes/midi_binding_dialog_model.h"

#include <QPointer>

#include <exception>

#include "bridge/listener_failure.h"
#include "logging/logger.h"
#include "pages/common/unawaited_task.h"
#include "pages/scenes/midi_display.h"

namespace glowmere {

MidiBindingDialogModel::MidiBindingDialogModel(engine::MidiApi& midi, engine::SceneApi& scenes,
                                               engine::MidiAction action, QObject* parent)
    : QObject(parent), midi_(midi), scenes_(scenes), action_(std::move(action)) {}

void MidiBindingDialogModel::listen() {
  const QString logger = QString::fromUtf8(kLoggerName);
  subscription_.emplace(midi_.qxrootApiMidiCreateMidiEventStream().listen(
      logger,
      [this, logger](engine::MidiEvent event) {
        runUnawaited(handleMidiEvent(std::move(event)), logger, QStringLiteral("Looking up a MIDI binding"));
      },
      [logger](const std::exception_ptr& failure) {
        logging::Logger(logger).log(logging::log_levels::kWarning,
                                    QStringLiteral("The MIDI event stream failed."),
                                    engine::logErrorOf(failure));
      }));
}

void MidiBindingDialogModel::close() {
  // Dropping the subscription does not stop lookups already under way; they see open_ and give up.
  open_ = false;
  subscription_.reset();
}

QCoro::Task<> MidiBindingDialogModel::handleMidiEvent(engine::MidiEvent event) {
  QPointer<MidiBindingDialogModel> self(this);
  const std::uint64_t arrival = ++events_;
  // self is tested first, since the members are gone with the model. If event 2 arrives during the
  // lookup for event 1, events_ is 2 and arrival 1, so the first answer is dropped.
  const auto current = [&] { return self && open_ && arrival == events_; };
  const std::optional<engine::MidiBinding> binding = co_await midi_.qxrootApiMidiMidiBindingForEvent(event);
  if (!current()) co_return;
  std::optional<QString> sceneName;
  if (binding) {
    sceneName = co_await MidiActionDisplay::sceneName(binding->action, scenes_);
    if (!current()) co_return;
  }
  // Both are set together after the last co_await, so changed never shows a new event beside the
  // scene name of an older one.
  lastEvent_ = std::move(event);
  boundSceneName_ = std::move(sceneName);
  emit changed();
}

std::optional<QString> MidiBindingDialogModel::boundActionText(const AppLocalizations& texts) const {
  if (!boundSceneName_) return std::nullopt;
  return MidiActionDisplay::localString(*boundSceneName_, texts);
}

QCoro::Task<bool> MidiBindingDialogModel::addBinding() {
  if (!lastEvent_) co_return false;
  QPointer<MidiBindingDialogModel> self(this);
  // A named value: g++ 12 destroys a temporary inside a co_await expression twice.
  const engine::MidiBinding binding{*lastEvent_, action_};
  co_await midi_.qxrootApiMidiMidiBindingAdd(binding);
  // False here means the model was destroyed meanwhile; a failed call throws instead.
  co_return static_cast<bool>(self);
}

}  // namespace glowmere
