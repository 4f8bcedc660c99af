/*
 * Stores MIDI bindings as JSON records in one table, each under a key written from its event. The
 * same eventBody makes both the key and the stored event, and readEvent reverses it when all loads
 * the records. Removal goes through all as well, so that it compares whole bindings before
 * deleting by key.
 */
#include "engine/binding_sql_store.h"

#include <algorithm>

#include "engine/json.h"
#include "store/record_table.h"

namespace lumen {

namespace {

constexpr const char* kBindingTable = "midi_bindings";

json::Value eventBody(const MidiEvent& event) {
  const MidiPortUniqueId& unique = event.port.uniqueId;
  // The unique id is written as a JSON number or a JSON string, and that type alone records which
  // kind it was.
  return json::Object{
      {"port", event.port.name},
      {"uniqueId", unique.isNumber ? json::Value::integer(static_cast<std::int64_t>(unique.number))
                                   : json::Value(unique.text)},
      {"channel", json::Value::integer(event.channel)},
      {"number", json::Value::integer(event.number)}};
}

// The event's own text is the key, so one event has one binding.
std::string eventKey(const MidiEvent& event) {
  // Renaming a member in eventBody changes the keys, so put and remove would no longer reach the
  // records already stored.
  return json::write(eventBody(event), false);
}

MidiEvent readEvent(const json::Value& value) {
  MidiEvent event;
  event.port.name = value.member("port").asString("port");
  const json::Value& unique = value.member("uniqueId");
  if (std::holds_alternative<std::string>(unique.data())) {
    event.port.uniqueId = MidiPortUniqueId{false, unique.asString("uniqueId"), 0};
  } else {
    // Undoes the signed cast in eventBody, so ids from 2^63 up, stored as negative numbers, come
    // back unchanged.
    event.port.uniqueId =
        MidiPortUniqueId{true, {}, static_cast<std::uint64_t>(unique.asInteger("uniqueId"))};
  }
  event.channel = static_cast<std::uint8_t>(value.member("channel").asInteger("channel"));
  event.number = static_cast<std::uint8_t>(value.member("number").asInteger("number"));
  return event;
}

}  // namespace

std::vector<MidiBinding> SqlBindingStore::all() {
  const std::vector<std::string> bodies =
      store_.use([](Database& database) { return RecordTable(database, kBindingTable).bodies(); });
  std::vector<MidiBinding> bindings;
  for (const std::string& body : bodies) {
    const json::Value value = json::parse(body);
    bindings.push_back(MidiBinding{readEvent(value.member("event")),
                                   value.member("activateScene").asInteger("activateScene")});
  }
  return bindings;
}

// The scene is in the body but not in the key, so binding the same event to another scene
// addresses the same record.
void SqlBindingStore::put(const MidiBinding& binding) {
  const json::Value body(json::Object{{"event", eventBody(binding.event)},
                                      {"activateScene", json::Value::integer(binding.activateSceneId)}});
  const std::string text = json::write(body, false);
  store_.use(
      [&](Database& database) { RecordTable(database, kBindingTable).put(eventKey(binding.event), text); });
}

void SqlBindingStore::remove(const MidiBinding& binding) {
  // Read and removed in one transaction, so a binding stored for the event meanwhile stays.
  store_.transaction([&] {
    // This calls use inside the open transaction, so the store has to allow that nesting.
    const std::vector<MidiBinding> stored = all();
    // The key alone would match any scene: if the event has moved from scene 4 to scene 7,
    // removing the binding to 4 finds no equal entry and deletes nothing.
    if (std::find(stored.begin(), stored.end(), binding) != stored.end()) {
      store_.use(
          [&](Database& database) { RecordTable(database, kBindingTable).remove(eventKey(binding.event)); });
    }
  });
}

}  // namespace lumen
