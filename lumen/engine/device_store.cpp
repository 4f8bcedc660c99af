/*
 * Reads, writes and removes fixture devices through a Database that the caller already holds, so
 * several of these calls can work on the same one. The records have the same table and JSON
 * members as those of SqlDeviceStore, and a change of form has to be made in both.
 */
#include "engine/device_store.h"

#include "engine/json.h"
#include "store/record_table.h"

namespace lumen {

namespace {

constexpr const char* kTable = "fixture_devices";

}  // namespace

std::vector<FixtureDevice> readDevices(Database& database) {
  std::vector<FixtureDevice> devices;
  // Nothing is caught in this loop: an exception from one record ends the whole read, and no
  // partial list is returned.
  for (const std::string& body : RecordTable(database, kTable).bodies()) {
    const json::Value value = json::parse(body);
    FixtureDevice device;
    device.id = value.member("id").asString("id");
    device.name = value.member("name").asString("name");
    device.model = value.member("model").asString("model");
    device.lightCount = static_cast<std::int32_t>(value.member("lightCount").asInteger("lightCount"));
    device.fps = static_cast<std::int32_t>(value.member("fps").asInteger("fps"));
    device.maxBrightness = value.member("maxBrightness").asReal32("maxBrightness");
    device.detailText = value.member("detailText").asString("detailText");
    devices.push_back(std::move(device));
  }
  return devices;
}

void putDevice(Database& database, const FixtureDevice& device) {
  const json::Value body(json::Object{{"id", device.id},
                                      {"name", device.name},
                                      {"model", device.model},
                                      {"lightCount", json::Value::integer(device.lightCount)},
                                      {"fps", json::Value::integer(device.fps)},
                                      {"maxBrightness", json::Value::real32(device.maxBrightness)},
                                      {"detailText", device.detailText}});
  // The id is both the record's key and a member of the body, since readDevices sees only the
  // bodies.
  RecordTable(database, kTable).put(device.id, json::write(body, false));
}

void removeDevice(Database& database, const std::string& id) {
  // The table's result is dropped, so a caller does not learn whether the id was stored;
  // SqlDeviceStore::remove does return it.
  RecordTable(database, kTable).remove(id);
}

}  // namespace lumen
