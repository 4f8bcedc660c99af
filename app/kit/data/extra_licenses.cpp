/*
 * Yields licence entries one by one from assets that come in pairs, a package name and a licence
 * text. The first next() reads the manifest and fixes the list of keys; each call then loads one
 * pair through the bundle. Registration hands over a factory, so each gathering starts again at
 * the first key.
 */
#include "kit/data/extra_licenses.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <stdexcept>

namespace glowmere {

namespace {

const QString kManifest = QStringLiteral("AssetManifest.json");
const QString kFolder = QStringLiteral("licenses/");
const QString kNameSuffix = QStringLiteral(".pkg.txt");
const QString kTextSuffix = QStringLiteral(".license.txt");

class ExtraLicenses final : public LicenseEntrySource {
 public:
  explicit ExtraLicenses(AssetBundle& bundle) : bundle_(bundle) {}

  std::optional<LicenseEntry> next() override {
    // A throw leaves keys_ unset, so a later call tries the manifest again.
    if (!keys_) keys_ = packageKeys();
    if (next_ >= keys_->size()) return std::nullopt;
    // The index moves on before the loads, so a key whose asset is missing is not retried.
    const QString key = keys_->at(next_++);
    const QString package = bundle_.loadString(key);
    QString textKey = key;
    textKey.replace(kNameSuffix, kTextSuffix);
    LicenseEntry entry{{package}, {}};
    // "a\n\nb\n" splits into four pieces and gives three paragraphs, the blank one included; an
    // empty text keeps its single empty line.
    QStringList lines = bundle_.loadString(textKey).split(QLatin1Char('\n'));
    // A text ending in a line break has no line after it.
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) entry.paragraphs.push_back({line, 0});
    return entry;
  }

 private:
  QStringList packageKeys() {
    const QJsonDocument manifest = QJsonDocument::fromJson(bundle_.loadString(kManifest).toUtf8());
    if (!manifest.isObject()) throw std::runtime_error("AssetManifest.json is not a JSON object");
    QStringList keys;
    for (const QString& key : manifest.object().keys()) {
      if (key.startsWith(kFolder) && key.endsWith(kNameSuffix)) keys << key;
    }
    return keys;
  }

  // Held by reference: the bundle must outlive this source.
  AssetBundle& bundle_;
  std::optional<QStringList> keys_;
  qsizetype next_ = 0;
};

}  // namespace

std::unique_ptr<LicenseEntrySource> getExtraLicenses(AssetBundle& bundle) {
  return std::make_unique<ExtraLicenses>(bundle);
}

void loadExtraLicenses() {
  static const bool registered = [] {
    LicenseRegistry::instance().addSource([] { return getExtraLicenses(); });
    return true;
  }();
  (void)registered;
}

}  // namespace glowmere
