#pragma once

#include <QString>

#include "lumen_wire.h"
#include "src/lumen/lumen_lib_wire.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The argument encoders: each allocates through the engine's allocators, fills the memory and
// hands it to the engine, which owns it from the call on.
class LumenLibApiImplPlatform {
 public:
  explicit LumenLibApiImplPlatform(LumenLibWire& wire) : wire_(wire) {}

  // The UTF-8 bytes of a text, without a terminating zero.
  wire_cst_list_prim_u_8_strict* cst_encode_String(const QString& text);

  // A stream sink: the decimal digits of its port's number, opening the port on first use.
  template <typename T>
  wire_cst_list_prim_u_8_strict* cst_encode_StreamSink(StreamSink<T>& sink) {
    return cst_encode_String(QString::number(sink.port()));
  }

 private:
  LumenLibWire& wire_;
};

}  // namespace glowmere::engine
