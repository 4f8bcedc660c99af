/*
 * Converts fixtures between the app's struct, the engine's reply lists and the C structs passed to
 * the engine, and gives them text and a hash. Decoding goes by field position, encoding by member
 * name. Mapped devices are decoded by their own list decoder but encoded here, element by element.
 */
#include "bridge/api/fixture.h"

#include <QHash>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

QString Fixture::toString() const {
  // One arg call with all five texts replaces the markers in a single pass, so a fixture named
  // "%3" prints as it is and not as the width.
  return QStringLiteral("Fixture(id: %1, name: %2, width: %3, height: %4, mappedDevices: %5)")
      .arg(id, name, QString::number(width), QString::number(height),
           listText(mappedDevices, [](const MappedDevice& device) { return device.toString(); }));
}

std::size_t qHash(const Fixture& fixture, std::size_t seed) {
  // The :: is needed because this namespace's own qHash functions hide the global ones, and an
  // integer argument brings no namespace to search. qHashRange depends on order, as does comparing
  // the vectors.
  return ::qHash(fixture.id, seed) ^ ::qHash(fixture.name, seed) ^ ::qHash(fixture.width, seed) ^
         ::qHash(fixture.height, seed) ^
         qHashRange(fixture.mappedDevices.begin(), fixture.mappedDevices.end(), seed);
}

Fixture dco_decode_fixture(const WireValue& raw) {
  // The count must cover the highest index read below, which is 4.
  const WireList& fields = expectRecord(raw, 5);
  return Fixture{dco_decode_String(fields[0]), dco_decode_String(fields[1]), dco_decode_u_64(fields[2]),
                 dco_decode_u_64(fields[3]), dco_decode_list_mapped_device(fields[4])};
}

std::vector<Fixture> dco_decode_list_fixture(const WireValue& raw) {
  return decodeList(raw, dco_decode_fixture);
}

namespace {

void fillRect(const Rect& rect, wire_cst_rect& wire) {
  wire = wire_cst_rect{rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

void cst_api_fill_to_wire_fixture(LumenLibApiImplPlatform& platform, const Fixture& fixture,
                                  wire_cst_fixture& wire) {
  wire.id = platform.cst_encode_String(fixture.id);
  wire.name = platform.cst_encode_String(fixture.name);
  wire.width = LumenLibApiImplPlatform::cst_encode_u_64(fixture.width);
  wire.height = LumenLibApiImplPlatform::cst_encode_u_64(fixture.height);
  // Both rects sit inside the element by value, so fillRect writes them in place and only the id
  // needs encoding through the platform.
  wire.mapped_devices =
      platform.encodeList(&LumenLibWire::cst_new_list_mapped_device, fixture.mappedDevices,
                          [&platform](const MappedDevice& device, wire_cst_mapped_device& element) {
                            element.device_id = platform.cst_encode_String(device.deviceId);
                            fillRect(device.deviceRect, element.device_rect);
                            fillRect(device.fixtureRect, element.fixture_rect);
                            element.reversed = device.reversed;
                            element.second_flag = device.secondFlag;
                          });
}

wire_cst_fixture* cst_encode_box_autoadd_fixture(LumenLibApiImplPlatform& platform, const Fixture& fixture) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_fixture, fixture,
                            [&platform](const Fixture& value, wire_cst_fixture& box) {
                              cst_api_fill_to_wire_fixture(platform, value, box);
                            });
}

GLOWMERE_FIXTURE_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
