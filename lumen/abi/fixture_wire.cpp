/*
 * Turns fixture, device and discovery records from the C argument structures into engine types,
 * and engine types back into reply messages. The reading side checks the outer pointer first, then
 * builds the result through small helpers for rectangles, health and addresses. The reply side
 * nests the same way, as lists whose meaning lies in position alone, so slot order and numeric
 * codes must match what the receiver expects. No state is kept between calls, and nothing here
 * frees the argument tree.
 */
#include "fixture_wire.h"

#include "engine/engine_failure.h"
#include "wire_checks.h"
#include "wire_reply_form.h"

namespace lumen {

namespace {

Rect rectFromWire(const wire_cst_rect& rect) {
  return Rect{rect.x, rect.y, rect.width, rect.height};
}

// Message::integer is given a signed 64-bit value, so values up to 2^63 - 1 go out unchanged while
// 2^64 - 1 goes out as -1; the receiver has to read the bits as unsigned to get it back.
Message unsignedReply(std::uint64_t value) {
  return Message::integer(static_cast<std::int64_t>(value));
}

// The tag decides which union member may be read: the variants share storage, and field0 is a text
// for Unreachable and Error but a list of texts for Warning.
FixtureHealth healthFromWire(const wire_cst_fixture_health& health) {
  FixtureHealth result;
  switch (health.tag) {
    case WIRE_FIXTURE_HEALTH_OK:
      break;
    case WIRE_FIXTURE_HEALTH_UNREACHABLE:
      result.kind = FixtureHealth::Kind::unreachable;
      result.reason = wireText(health.kind.Unreachable.field0);
      break;
    case WIRE_FIXTURE_HEALTH_WARNING:
      result.kind = FixtureHealth::Kind::warning;
      for (const wire_cst_list_prim_u_8_strict* text :
           wire::elements(health.kind.Warning.field0, "warnings")) {
        result.warnings.push_back(wireText(text));
      }
      break;
    case WIRE_FIXTURE_HEALTH_ERROR:
      result.kind = FixtureHealth::Kind::error;
      result.reason = wireText(health.kind.Error.field0);
      break;
    default:
      // A tag such as 4 or -1 fails here before any payload is touched.
      throw EngineFailure("fixture health tag " + std::to_string(health.tag) + " out of range");
  }
  return result;
}

FixtureAddress addressFromWire(const wire_cst_fixture_address& address) {
  return FixtureAddress{wireText(address.address_id), wireText(address.name), wireText(address.host_text),
                        wireText(address.ip_address), address.port};
}

}  // namespace

Fixture fixtureFromWire(const wire_cst_fixture* fixture) {
  const wire_cst_fixture& tree = wire::required(fixture, "fixture");
  Fixture result{wireText(tree.id), wireText(tree.name), tree.width, tree.height, {}};
  // Entries are appended in wire order to the empty list given above.
  for (const wire_cst_mapped_device& mapped : wire::elements(tree.mapped_devices, "mapped devices")) {
    result.mappedDevices.push_back(MappedDevice{wireText(mapped.device_id), rectFromWire(mapped.device_rect),
                                                rectFromWire(mapped.fixture_rect), mapped.reversed,
                                                mapped.second_flag});
  }
  return result;
}

FixtureDevice deviceFromWire(const wire_cst_fixture_device* device) {
  const wire_cst_fixture_device& tree = wire::required(device, "fixture device");
  return FixtureDevice{
      wireText(tree.id), wireText(tree.name), wireText(tree.model),        tree.light_count,
      tree.fps,          tree.max_brightness, healthFromWire(tree.health), wireText(tree.detail_text)};
}

FixtureResult resultFromWire(const wire_cst_fixture_result* result) {
  const wire_cst_fixture_result& tree = wire::required(result, "fixture result");
  // Checked before the mapping below, which would otherwise turn any nonzero type, such as 2, into
  // wled.
  if (tree.type != 0 && tree.type != 1) {
    throw EngineFailure("fixture type " + std::to_string(tree.type) + " out of range");
  }
  return FixtureResult{wireText(tree.id), tree.type == 0 ? FixtureType::nanoleaf : FixtureType::wled,
                       addressFromWire(tree.address)};
}

Message rectReply(const Rect& rect) {
  return Message::list(
      {unsignedReply(rect.x), unsignedReply(rect.y), unsignedReply(rect.width), unsignedReply(rect.height)});
}

Message mappedDeviceReply(const MappedDevice& device) {
  return Message::list({Message::text(device.deviceId), rectReply(device.deviceRect),
                        rectReply(device.fixtureRect), Message::boolean(device.reversed),
                        Message::boolean(device.secondFlag)});
}

Message mappedDevicesReply(const std::vector<MappedDevice>& devices) {
  return listOf(devices, mappedDeviceReply);
}

Message fixtureReply(const Fixture& fixture) {
  return Message::list({Message::text(fixture.id), Message::text(fixture.name), unsignedReply(fixture.width),
                        unsignedReply(fixture.height), mappedDevicesReply(fixture.mappedDevices)});
}

// Writes the same codes healthFromWire reads, so the two must change together. The list length
// varies by kind: ok is [0], unreachable is [1, reason], and warnings a and b become [2, [a, b]].
Message healthReply(const FixtureHealth& health) {
  switch (health.kind) {
    case FixtureHealth::Kind::unreachable:
      return Message::list({Message::integer(1), Message::text(health.reason)});
    case FixtureHealth::Kind::warning: {
      return Message::list({Message::integer(2), listOf(health.warnings, [](const std::string& text) {
                              return Message::text(text);
                            })});
    }
    case FixtureHealth::Kind::error:
      return Message::list({Message::integer(3), Message::text(health.reason)});
    case FixtureHealth::Kind::ok:
      break;
  }
  return Message::list({Message::integer(0)});
}

Message deviceReply(const FixtureDevice& device) {
  return Message::list({Message::text(device.id), Message::text(device.name), Message::text(device.model),
                        Message::integer(device.lightCount), Message::integer(device.fps),
                        Message::real(device.maxBrightness), healthReply(device.health),
                        Message::text(device.detailText)});
}

Message addressReply(const FixtureAddress& address) {
  return Message::list({Message::text(address.addressId), Message::text(address.name),
                        Message::text(address.hostText), Message::text(address.ipAddress),
                        Message::integer(address.port)});
}

// Uses the type codes resultFromWire accepts, 0 for nanoleaf and 1 for wled; a further FixtureType
// would also go out as 1 unless this choice is extended.
Message resultReply(const FixtureResult& result) {
  return Message::list({Message::text(result.id),
                        Message::integer(result.type == FixtureType::nanoleaf ? 0 : 1),
                        addressReply(result.address)});
}

// Replies with two slots, device then error, with null for whichever is absent. A failure with
// reason r and no device is [null, [1, r]]; notInPairingMode is [null, [0]] and leaves out the
// reason.
Message pairingReply(const PairingResult& result) {
  Message error = Message::null();
  if (result.error) {
    error = result.error->kind == PairingError::Kind::notInPairingMode
                ? Message::list({Message::integer(0)})
                : Message::list({Message::integer(1), Message::text(result.error->reason)});
  }
  return Message::list({result.device ? deviceReply(*result.device) : Message::null(), std::move(error)});
}

}  // namespace lumen
