// Modules audio, audio_levels and signal_data: the virtual input, its levels and the analysis of
// its synthetic beat. Each stream produces until its port closes; nothing else stops it.
#include "effect_export_support.h"
#include "engine/audio_levels.h"
#include "engine/signal_data.h"
#include "lumen_wire.h"
#include "wire_checks.h"

namespace {

using lumen::FailureReply;
using lumen::Message;

// Copies every text and flag into an owned value, because readArgument frees the tree as soon as
// this returns and the work runs later on a queue.
lumen::AudioConfig configFromWire(const wire_cst_audio_config* config) {
  const wire_cst_audio_config& tree = lumen::wire::required(config, "audio device");
  lumen::AudioConfig result{lumen::wireText(tree.id), lumen::wireText(tree.name), {}};
  for (const wire_cst_channel& channel : lumen::wire::elements(tree.channels, "channels")) {
    result.channels.push_back({lumen::wireText(channel.name), channel.enabled});
  }
  return result;
}

// Fields are told apart by position alone: id, name, then a list of name and enabled pairs.
// Reordering them changes what the application reads.
Message configReply(const lumen::AudioConfig& config) {
  return Message::list(
      {Message::text(config.id), Message::text(config.name),
       lumen::listOf(config.channels, [](const lumen::AudioChannel& channel) {
         return Message::list({Message::text(channel.name), Message::boolean(channel.enabled)});
       })});
}

// Runs from the highest band to the lowest.
Message eqReply(const lumen::FourBandEq& eq) {
  return Message::list(
      {Message::real(eq.high), Message::real(eq.midHigh), Message::real(eq.midLow), Message::real(eq.low)});
}

// Each average becomes a field of its own instead of a nested list, so the position of the
// normaliser depends on their number: with three averages the reply has 4 + 3 + 1 = 8 fields and
// the normaliser is the last, at index 7.
Message signalReply(const lumen::SignalData& data) {
  std::vector<Message> fields{Message::integer(static_cast<std::int64_t>(data.sampleCounter)),
                              Message::uint64List(data.beats), Message::uint64List(data.downbeats),
                              eqReply(data.instant)};
  for (const lumen::FourBandEq& average : data.averages) {
    fields.push_back(eqReply(average));
  }
  fields.push_back(eqReply(data.normaliser));
  return Message::list(std::move(fields));
}

}  // namespace

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio__audio_device(int64_t port) {
  // __func__ must be taken here in the export, not inside the lambda, where it would name the call
  // operator. The module queue and the operation name are both cut from it, so renaming the export
  // changes them.
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return configReply(lumen::root().world().audio().current()); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio__audio_device_list(int64_t port) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [] { return lumen::listOf(lumen::root().world().audio().devices(), configReply); });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio__set_audio_device(
    int64_t port, wire_cst_audio_config* device) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError,
                     [device = lumen::readArgument(device, configFromWire)] {
                       lumen::root().world().audio().select(device.get());
                       return Message::null();
                     });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio__set_channel_enabled(
    int64_t port, uint32_t channel_index, bool enabled) {
  lumen::answerAsync(__func__, port, FailureReply::kEngineError, [channel_index, enabled] {
    lumen::root().world().audio().setChannelEnabled(channel_index, enabled);
    return Message::null();
  });
}

// Two ports take part: `port` gets one null reply once the stream is started, and the sink port
// gets the items. The module is audio_levels, so the ordering within a module does not cover a
// set_audio_device call made just before.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__audio_levels__create_levels_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  lumen::openStream(__func__, port, lumen::takeSinkPort(sink), "levels", [](std::int64_t sink_port) {
    lumen::root().world().streamLevels([sink_port](const lumen::AudioLevels& levels) {
      // The result of the post goes back to the producer, which learns from it that the port has
      // closed; dropping it would leave the stream without an end.
      return lumen::root().poster().post(
          sink_port, lumen::successReply(Message::list(
                         {Message::float32List(levels.levels), Message::float32List(levels.extraLevels)})));
    });
  });
}

// A sink text such as "12x" yields no port, so the stream never starts and `port` receives a panic
// reply.
extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__signal_data__create_signal_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  lumen::openStream(__func__, port, lumen::takeSinkPort(sink), "signal", [](std::int64_t sink_port) {
    lumen::root().world().streamSignal([sink_port](const lumen::SignalData& data) {
      return lumen::root().poster().post(sink_port, lumen::successReply(signalReply(data)));
    });
  });
}
