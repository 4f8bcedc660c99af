// The bridge's own cost per call: an asynchronous round trip through the engine stand-in (encode,
// worker thread, posting function, UI-thread queue, decode), and the copy and decoding of one
// reply holding a list of 1,000 three-byte records. Both should stay well under 1 % of a 60 Hz
// frame (167 us).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <deque>
#include <vector>

#include "app_bench_main.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "bridge/message_object_reader.h"
#include "bridge/reply_codec.h"
#include "lumen_wire.h"

namespace {

using glowmere::engine::LumenLib;
using glowmere::engine::WireValue;

// Awaits the task, drops its value and raises the flag. The flag is held by reference, so it must
// live until the task has finished; waitFor sees to that by not returning earlier.
QCoro::Task<void> runInto(QCoro::Task<std::int64_t> task, bool& done) {
  co_await task;
  done = true;
}

void waitFor(QCoro::Task<std::int64_t> task) {
  bool done = false;
  // A QCoro task starts at once and runs on without its handle, so the returned task need not be
  // kept.
  runInto(std::move(task), done);
  while (!done) {
    // Sleeps until events arrive instead of spinning. The reply is delivered through this loop, so
    // an application object must exist.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

QCoro::Task<void> initStandIn(LumenLib& lib) {
  co_await lib.init();
}

void BM_AsynchronousRoundTrip(benchmark::State& state) {
  LumenLib& lib = LumenLib::instance();
  initStandIn(lib);
  glowmere::engine::LumenLibApiImpl& api = lib.api();
  for (auto _ : state) {
    // The next call starts only after this one's reply, so an iteration times one full round trip
    // and not overlapping calls.
    waitFor(api.handler().executeNormal(glowmere::engine::NormalCall<std::int64_t>{
        [&api](std::int64_t port) { api.wire().wire__qxroot__api__testing__echo(port, 1); },
        {glowmere::engine::dco_decode_i_64, {}}}));
  }
}
BENCHMARK(BM_AsynchronousRoundTrip)->Unit(benchmark::kMicrosecond);

struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

Rgb decodeRgb(const WireValue& raw) {
  // The record is checked for 3 fields before they are read by position.
  const glowmere::engine::WireList& fields = glowmere::engine::expectRecord(raw, 3);
  return {glowmere::engine::dco_decode_u_8(fields[0]), glowmere::engine::dco_decode_u_8(fields[1]),
          glowmere::engine::dco_decode_u_8(fields[2])};
}

// [0, [[r, g, b] x 1000]] as the engine posts it.
class RecordListReply {
 public:
  explicit RecordListReply(int count) {
    std::vector<lumen_cobject*> records;
    for (int i = 0; i < count; ++i) {
      // The remainders keep the values within a byte, as dco_decode_u_8 reads them: record 300 is
      // [44, 52, 60].
      records.push_back(array({integer(i % 256), integer((i * 7) % 256), integer((i * 13) % 256)}));
    }
    root_ = array({integer(0), array(records)});
  }
  const lumen_cobject* root() const { return root_; }

 private:
  lumen_cobject* integer(std::int64_t value) {
    lumen_cobject& node = nodes_.emplace_back();
    node.kind = LUMEN_COBJECT_INT64;
    node.value.as_int64 = value;
    return &node;
  }
  lumen_cobject* array(std::vector<lumen_cobject*> elements) {
    // The node points into the kept vector's buffer, so that vector must not change size
    // afterwards.
    std::vector<lumen_cobject*>& kept = arrays_.emplace_back(std::move(elements));
    lumen_cobject& node = nodes_.emplace_back();
    node.kind = LUMEN_COBJECT_ARRAY;
    node.value.as_array.length = static_cast<intptr_t>(kept.size());
    node.value.as_array.values = kept.data();
    return &node;
  }

  // Deques, because appending at their end leaves earlier elements where they are; the raw
  // pointers between nodes rely on that. The tree behind root() lives only as long as this object.
  // For 1,000 records it has 4,003 nodes and 1,002 arrays.
  std::deque<lumen_cobject> nodes_;
  std::deque<std::vector<lumen_cobject*>> arrays_;
  lumen_cobject* root_ = nullptr;
};

void BM_DecodeListOfThousandRecords(benchmark::State& state) {
  // Built once outside the loop, so only reading and decoding the reply are timed.
  const RecordListReply reply(1000);
  const glowmere::engine::ReplyCodec<std::vector<Rgb>> codec{
      [](const WireValue& payload) { return glowmere::engine::decodeList(payload, decodeRgb); }, {}};
  for (auto _ : state) {
    glowmere::engine::PortMessage message{glowmere::engine::readMessageObject(reply.root()), {}};
    auto outcome = glowmere::engine::decodeReply(message, codec);
    // Keeps the compiler from removing the decoding because its result is unused.
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DecodeListOfThousandRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runAppBenchmarks(argc, argv);
}
