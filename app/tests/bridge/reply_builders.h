#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/bridge_errors.h"
#include "bridge/wire_value.h"

// Reply payloads written by hand for the record decoders' tests, and the table check of malformed
// replies.
namespace glowmere::engine::testing {

inline WireValue list(WireList elements) {
  return {std::move(elements)};
}
inline WireValue integer(std::int64_t value) {
  return {value};
}
inline WireValue real(double value) {
  return {value};
}
inline WireValue text(const char* value) {
  return {QString::fromUtf8(value)};
}
inline WireValue null() {
  return {};
}

// A malformed reply and the decoding failure it must raise.
struct MalformedReply {
  const char* name;
  std::function<void()> decode;
  QString message;
};

inline void expectDecodingFailures(const std::vector<MalformedReply>& rows) {
  for (const MalformedReply& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.decode();
      ADD_FAILURE() << "decoded";
    } catch (const BridgeFailure& failure) {
      EXPECT_EQ(failure.message(), row.message);
    }
  }
}

}  // namespace glowmere::engine::testing
