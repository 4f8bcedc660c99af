#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "bridge/api/midi.h"
#include "bridge/api/midi_api.h"
#include "bridge/api/scene_api.h"
#include "bridge/lumen_stream.h"
#include "kit/l10n/app_localizations.h"

namespace glowmere {

// The state of the MIDI binding dialog without widgets: the last event that arrived, the scene the
// engine already binds to it, and the stream subscription. Each change emits changed().
class MidiBindingDialogModel : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.midi_binding";

  MidiBindingDialogModel(engine::MidiApi& midi, engine::SceneApi& scenes, engine::MidiAction action,
                         QObject* parent = nullptr);

  // Opens the engine's MIDI event stream and handles each event as it comes.
  void listen();
  // The dialog closed: the stream is cancelled, and answers still under way change nothing.
  void close();

  const std::optional<engine::MidiEvent>& lastEvent() const { return lastEvent_; }
  // The text of the action already bound to the last event in these texts' language, none when it
  // is unbound.
  std::optional<QString> boundActionText(const AppLocalizations& texts) const;
  bool canAdd() const { return lastEvent_.has_value(); }

  // Looks up the event's binding and shows both. An answer that arrives after a newer event is
  // dropped, so the newest event is the one shown and bound.
  QCoro::Task<> handleMidiEvent(engine::MidiEvent event);
  // Stores the binding of the last event to the action; answers whether it was stored.
  QCoro::Task<bool> addBinding();

 signals:
  void changed();

 private:
  engine::MidiApi& midi_;
  engine::SceneApi& scenes_;
  engine::MidiAction action_;
  std::optional<engine::StreamSubscription> subscription_;
  std::optional<engine::MidiEvent> lastEvent_;
  std::optional<QString> boundSceneName_;
  std::uint64_t events_ = 0;
  bool open_ = true;
};

}  // namespace glowmere
