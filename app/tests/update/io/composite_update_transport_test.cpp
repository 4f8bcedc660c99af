#include "update/io/composite_update_transport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "download_outcome.h"

namespace glowmere::update::testing {
namespace {

// Records which transport the composite chose.
class NamedTransport : public UpdateTransport {
 public:
  NamedTransport(QString name, QStringList& calls) : name_(std::move(name)), calls_(calls) {}

  QCoro::Task<std::optional<KnownArtifactDigest>> downloadBounded(QUrl uri, QString, qint64,
                                                                  UpdateProgressCallback, bool) override {
    calls_.append(name_ + QLatin1Char(' ') + uri.toString());
    co_return std::nullopt;
  }

 private:
  QString name_;
  // Refers to the test's own list, which must outlive the transport; the loop therefore declares
  // the list first.
  QStringList& calls_;
};

TEST(CompositeUpdateTransportTest, ChoosesTheTransportByScheme) {
  struct Row {
    const char* uri;
    QString call;
    QString error;
  };
  // QUrl lower-cases the scheme, so "HTTPS" is recorded as "https". A bare path has an empty
  // scheme, and its error text ends after the colon and blank.
  const Row rows[] = {
      {"http://127.0.0.1/a", "http http://127.0.0.1/a", {}},
      {"HTTPS://127.0.0.1/a", "http https://127.0.0.1/a", {}},
      {"file:///tmp/a.zip", "file file:///tmp/a.zip", {}},
      {"ftp://127.0.0.1/a", {}, "Unsupported operation: Unsupported update URL scheme: ftp"},
      {"/tmp/a.zip", {}, "Unsupported operation: Unsupported update URL scheme: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    QStringList calls;
    CompositeUpdateTransport transport(std::make_unique<NamedTransport>(QStringLiteral("http"), calls),
                                       std::make_unique<NamedTransport>(QStringLiteral("file"), calls));

    const DownloadOutcome outcome = runDownload(transport, QUrl(QString::fromLatin1(row.uri)), "/tmp/x", 10);

    // An empty call means that neither transport may run.
    EXPECT_EQ(calls, row.call.isEmpty() ? QStringList() : QStringList{row.call});
    EXPECT_EQ(outcome.error.value_or(QString()), row.error);
  }
}

}  // namespace
}  // namespace glowmere::update::testing
