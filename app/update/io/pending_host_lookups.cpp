/*
 * Keeps a count of unanswered host lookups by listening to each tracked reply's signals.
 */
#include "update/io/pending_host_lookups.h"

#include <QHostAddress>
#include <QNetworkReply>

#include <memory>

namespace glowmere::update {

namespace {

// Replies live on the UI thread only.
int pendingLookups = 0;

}  // namespace

void trackHostLookup(QNetworkReply& reply) {
  if (QHostAddress().setAddress(reply.url().host())) return;
  ++pendingLookups;
  // Several of the signals can fire for one reply; the shared flag lets the first one lower the
  // count and the rest do nothing.
  const auto counted = std::make_shared<bool>(true);
  const auto answered = [counted] {
    if (*counted) {
      *counted = false;
      --pendingLookups;
    }
  };
  QObject::connect(&reply, &QNetworkReply::socketStartedConnecting, &reply, answered);
  QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, answered);
  QObject::connect(&reply, &QNetworkReply::finished, &reply, [&reply, answered] {
    const QNetworkReply::NetworkError error = reply.error();
    if (error != QNetworkReply::OperationCanceledError && error != QNetworkReply::TimeoutError) answered();
  });
}

bool hostLookupPending() {
  return pendingLookups > 0;
}

}  // namespace glowmere::update
