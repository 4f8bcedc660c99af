// The update client's artifact verification of one large file (length, then SHA-256 on a worker
// thread) while a 16 ms timer runs on the awaiting thread: reports the time and the timer's longest
// gap (worst_ui_gap_ms; a UI frame is 16 ms). bench/update_artifact_hash_compare.sh times
// sha256sum on the same file in the same run; run alone, the benchmark makes its own 1 GiB file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "update/core/artifact_verifier.h"
#include "update/core/sha256_hasher.h"

namespace {

using glowmere::update::ArtifactVerificationPolicy;
using glowmere::update::ArtifactVerifier;
using glowmere::update::ReleaseArtifact;

constexpr qint64 kDefaultFileBytes = qint64{1} << 30;
constexpr const char* kFileVariable = "UPDATE_HASH_BENCH_FILE";

QString makeDefaultFile() {
  const QString path =
      QStringLiteral("/tmp/update_artifact_hash_bench.%1").arg(QCoreApplication::applicationPid());
  QFile file(path);
  QByteArray block(1 << 20, '\0');
  if (!file.open(QIODevice::WriteOnly)) {
    return {};
  }
  for (qint64 written = 0; written < kDefaultFileBytes; written += block.size()) {
    for (qsizetype i = 0; i < block.size(); ++i) {
      block[i] = static_cast<char>((written + i) * 2654435761u >> 24);
    }
    file.write(block);
  }
  return path;
}

ReleaseArtifact artifactOf(const QString& path) {
  QFile file(path);
  glowmere::update::Sha256Hasher hasher;
  if (file.open(QIODevice::ReadOnly)) {
    while (!file.atEnd()) {
      hasher.update(file.read(1 << 20));
    }
  }
  return {QStringLiteral("zip"), QUrl(QStringLiteral("https://h/a.zip")), hasher.finishHex(), file.size()};
}

// Never fails, so QCoro::waitFor always sees it finish; the error text, if any, stays behind.
QCoro::Task<void> verifyOnce(const ArtifactVerifier& verifier, ReleaseArtifact artifact, QString path,
                             std::string& error) {
  try {
    co_await verifier.verifyArtifactFile(std::move(artifact), std::move(path));
  } catch (const std::exception& failure) {
    error = failure.what();
  }
}

void UpdateVerifyArtifactFile(benchmark::State& state, const QString& path, const ReleaseArtifact& artifact) {
  // The key map is only checked; verifying a file uses no key.
  const ArtifactVerifier verifier(ArtifactVerificationPolicy::requireEd25519Signature(
      {{QStringLiteral("release-bench"), QString::fromLatin1(QByteArray(32, '\0').toBase64())}}));
  qint64 worstGap = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    QTimer timer;
    timer.setInterval(16);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      worstGap = std::max(worstGap, clock.elapsed() - lastTick);
      lastTick = clock.elapsed();
    });
    timer.start();
    std::string error;
    QCoro::waitFor(verifyOnce(verifier, artifact, path, error));
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["worst_ui_gap_ms"] = static_cast<double>(worstGap);
  state.SetBytesProcessed(state.iterations() * artifact.length);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const char* given = std::getenv(kFileVariable);
  const bool ownFile = given == nullptr || *given == '\0';
  const QString path = ownFile ? makeDefaultFile() : QString::fromLocal8Bit(given);
  const ReleaseArtifact artifact = artifactOf(path);
  benchmark::RegisterBenchmark("UpdateVerifyArtifactFile", UpdateVerifyArtifactFile, path, artifact)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
      });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ownFile) {
    QFile::remove(path);
  }
  return 0;
}
