#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Records of the engine module `midi`: input ports, the events they deliver and the bindings that
// turn an event into an action.
namespace glowmere::engine {

// A port's identity beside its name: a text or an unsigned 64-bit number. A text never equals a
// number, even one it spells.
class MidiPortUniqueId {
 public:
  // Declared order: the union's tags 0 and 1.
  enum class Kind { string, number };

  static MidiPortUniqueId string(QString text) { return MidiPortUniqueId(Kind::string, std::move(text), 0); }
  static MidiPortUniqueId number(std::uint64_t value) { return MidiPortUniqueId(Kind::number, {}, value); }

  Kind kind() const { return kind_; }
  // The field0 of string.
  const QString& text() const { return text_; }
  // The field0 of number.
  std::uint64_t numberValue() const { return number_; }
  QString toString() const;

  bool operator==(const MidiPortUniqueId&) const = default;

 private:
  MidiPortUniqueId(Kind kind, QString text, std::uint64_t number)
      : kind_(kind), text_(std::move(text)), number_(number) {}
  Kind kind_;
  QString text_;
  std::uint64_t number_;
};

struct MidiPortId {
  QString name;
  MidiPortUniqueId uniqueId = MidiPortUniqueId::number(0);

  bool operator==(const MidiPortId&) const = default;

  // The input ports that exist now.
  static QCoro::Task<std::vector<MidiPortId>> available();
  static QCoro::Task<std::vector<MidiPortId>> connected();
  QCoro::Task<void> connect() const;
  QCoro::Task<void> disconnect() const;
};

struct MidiEvent {
  MidiPortId port;
  // Counted from 0.
  std::uint8_t channel = 0;
  std::uint8_t number = 0;

  bool operator==(const MidiEvent&) const = default;
};

// What a binding does; its one variant activates the scene with the given id.
struct MidiAction {
  struct ActivateScene {
    std::int64_t field0 = 0;
    bool operator==(const ActivateScene&) const = default;
  };

  static MidiAction activateScene(std::int64_t sceneId) { return MidiAction{ActivateScene{sceneId}}; }
  QString toString() const;

  ActivateScene value;
  bool operator==(const MidiAction&) const = default;
};

struct MidiBinding {
  MidiEvent event;
  MidiAction action;

  bool operator==(const MidiBinding&) const = default;

  static QCoro::Task<std::vector<MidiBinding>> list();
  // Stores the binding, replacing one stored for the same event.
  QCoro::Task<void> add() const;
  QCoro::Task<void> remove() const;
  // The stored binding for this event, or none.
  static QCoro::Task<std::optional<MidiBinding>> forEvent(const MidiEvent& event);
};

// A new stream of the events of the connected ports, returned at once.
LumenStream<MidiEvent> createMidiEventStream();

std::size_t qHash(const MidiPortUniqueId& id, std::size_t seed = 0);
std::size_t qHash(const MidiPortId& port, std::size_t seed = 0);
std::size_t qHash(const MidiEvent& event, std::size_t seed = 0);
std::size_t qHash(const MidiAction& action, std::size_t seed = 0);
std::size_t qHash(const MidiBinding& binding, std::size_t seed = 0);

MidiPortUniqueId dco_decode_midi_port_unique_id(const WireValue& raw);
MidiPortId dco_decode_midi_port_id(const WireValue& raw);
MidiEvent dco_decode_midi_event(const WireValue& raw);
MidiAction dco_decode_midi_action(const WireValue& raw);
MidiBinding dco_decode_midi_binding(const WireValue& raw);
std::vector<MidiPortId> dco_decode_list_midi_port_id(const WireValue& raw);
std::vector<MidiBinding> dco_decode_list_midi_binding(const WireValue& raw);
std::optional<MidiBinding> dco_decode_opt_box_autoadd_midi_binding(const WireValue& raw);

wire_cst_midi_port_id* cst_encode_box_autoadd_midi_port_id(LumenLibApiImplPlatform& platform,
                                                           const MidiPortId& port);
wire_cst_midi_event* cst_encode_box_autoadd_midi_event(LumenLibApiImplPlatform& platform,
                                                       const MidiEvent& event);
wire_cst_midi_binding* cst_encode_box_autoadd_midi_binding(LumenLibApiImplPlatform& platform,
                                                           const MidiBinding& binding);

}  // namespace glowmere::engine
