#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "kit/data/license_registry.h"

namespace glowmere {

// The licences grouped by package: each package's licences by index, in the order received, and the
// packages in the order first seen until sortPackages.
class LicenseData {
 public:
  void addLicense(LicenseEntry entry);
  // The first package seen first, the others by their lower-cased names.
  void sortPackages();

  const std::vector<LicenseEntry>& licenses() const { return licenses_; }
  // The indices of the licences naming `package`, in the order received.
  std::vector<int> licensesOf(const QString& package) const { return bindings_.value(package); }
  const QStringList& packages() const { return packages_; }
  const std::optional<QString>& firstPackage() const { return firstPackage_; }

 private:
  void addPackage(const QString& name);

  std::vector<LicenseEntry> licenses_;
  QHash<QString, std::vector<int>> bindings_;
  QStringList packages_;
  std::optional<QString> firstPackage_;
};

}  // namespace glowmere
