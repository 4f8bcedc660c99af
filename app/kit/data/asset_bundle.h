#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace glowmere {

// The application's text assets by key ("AssetManifest.json", "licenses/..."). Each text is read
// from its store once and kept; a key the store lacks fails with "Unable to load asset: <key>".
class AssetBundle {
 public:
  using Reader = std::function<std::optional<QByteArray>(const QString& key)>;

  explicit AssetBundle(Reader reader) : reader_(std::move(reader)) {}

  // The assets built into the application.
  static AssetBundle& root();

  QString loadString(const QString& key);

 private:
  Reader reader_;
  QHash<QString, QString> cache_;
};

}  // namespace glowmere
