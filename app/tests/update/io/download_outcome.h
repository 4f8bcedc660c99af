#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <exception>
#include <optional>

#include <gtest/gtest.h>

#include <QCoroTask>

#include "update/core/sha256_hasher.h"
#include "update/core/update_error.h"
#include "update/io/update_transport.h"
#include "wait_for_task.h"

namespace glowmere::update::testing {

// What one download did: its error text or its digest, and every progress report.
struct DownloadOutcome {
  struct Progress {
    qint64 received;
    std::optional<qint64> total;
    bool onUiThread;
  };

  std::optional<QString> error;
  std::optional<KnownArtifactDigest> digest;
  QList<Progress> progress;
};

// Runs one download to its end on the calling (UI) thread.
inline DownloadOutcome runDownload(UpdateTransport& transport, const QUrl& uri, const QString& destination,
                                   qint64 maximumBytes, bool computeSha256 = false) {
  DownloadOutcome outcome;
  QThread* const uiThread = QThread::currentThread();
  const UpdateProgressCallback onProgress = [&](qint64 received, std::optional<qint64> total) {
    outcome.progress.append({received, total, QThread::currentThread() == uiThread});
  };
  try {
    outcome.digest =
        waitForTask(transport.downloadBounded(uri, destination, maximumBytes, onProgress, computeSha256));
  } catch (const std::exception& error) {
    outcome.error = describeUpdateError(error);
  }
  return outcome;
}

// The download's digest names these bytes and the destination as it is now.
inline void expectDigestOf(const DownloadOutcome& outcome, const QByteArray& bytes,
                           const QString& destination) {
  ASSERT_TRUE(outcome.digest);
  EXPECT_EQ(outcome.digest->sha256, Sha256Hasher::hexOf(bytes));
  EXPECT_EQ(outcome.digest->identity, readArtifactFileIdentity(destination));
}

inline QByteArray readFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write test file " + path.toStdString());
  }
}

// Bytes that differ at every position of a small period, so a shifted or repeated slice shows.
inline QByteArray patternBytes(qint64 size, char seed = 0) {
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 251 + seed) & 0xFF);
  }
  return bytes;
}

}  // namespace glowmere::update::testing
