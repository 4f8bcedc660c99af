/*
 * Keeps fixture devices as JSON records in the table that device_store.cpp also uses. Each method
 * passes the store a callback, which opens a RecordTable on the database it is handed. Writing
 * turns a device into JSON text filed under its id, and reading parses those texts back, so both
 * sides must use the same member names.
 */
#include "engine/device_sql_store.h"

#include "engine/json.h"
#include "store/record_table.h"

namespace lumen {

namespace {

constexpr const char* kDeviceTable = "fixture_devices";

}  // namespace

std::vector<FixtureDevice> SqlDeviceStore::all() {
  // The record texts are taken out of the store first and parsed after the call has returned. The
  // devices keep the order in which the table gives the bodies.
  const std::vector<std::string> bodies =
      store_.use([](Database& database) { return RecordTable(database, kDeviceTable).bodies(); });
  std::vector<FixtureDevice> devices;
  for (const std::string& body : bodies) {
    const json::Value value = json::parse(body);
    FixtureDevice device;
    // The id comes from the body, not from the record's key, so put must write the same id to
    // both.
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

void SqlDeviceStore::put(const FixtureDevice& device) {
  // A field added here must also be read in all(), and matched in putDevice and readDevices, which
  // share these records.
  const json::Value body(json::Object{{"id", device.id},
                                      {"name", device.name},
                                      {"model", device.model},
                                      {"lightCount", json::Value::integer(device.lightCount)},
                                      {"fps", json::Value::integer(device.fps)},
                                      {"maxBrightness", json::Value::real32(device.maxBrightness)},
                                      {"detailText", device.detailText}});
  const std::string text = json::write(body, false);
  store_.use([&](Database& database) { RecordTable(database, kDeviceTable).put(device.id, text); });
}

bool SqlDeviceStore::remove(const std::string& id) {
  return store_.use([&id](Database& database) { return RecordTable(database, kDeviceTable).remove(id); });
}

}  // namespace lumen
