/*
 * Serves text assets from a cache that is filled through a reader function; the root bundle's
 * reader opens resources compiled into the application. A reader's empty result becomes an
 * exception in loadString and is not cached, so the next request for that key asks the reader
 * again.
 */
#include "kit/data/asset_bundle.h"

#include <QFile>

#include <stdexcept>

// Outside any namespace, as the resource initialiser must be.
static void initLicenseAssets() {
  Q_INIT_RESOURCE(license_assets);
}

namespace glowmere {

AssetBundle& AssetBundle::root() {
  static AssetBundle bundle([](const QString& key) -> std::optional<QByteArray> {
    // Runs before the open: a ":/" path is found only once its resource is registered.
    initLicenseAssets();
    QFile file(QStringLiteral(":/assets/") + key);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  });
  return bundle;
}

QString AssetBundle::loadString(const QString& key) {
  if (const auto cached = cache_.constFind(key); cached != cache_.constEnd()) return *cached;
  const std::optional<QByteArray> bytes = reader_(key);
  if (!bytes) throw std::runtime_error("Unable to load asset: " + key.toStdString());
  const QString text = QString::fromUtf8(*bytes);
  cache_.insert(key, text);
  return text;
}

}  // namespace glowmere
