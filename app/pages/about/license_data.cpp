/*
 * Groups licences by package: each licence is stored once and listed by index under the packages
 * it names.
 */
#include "pages/about/license_data.h"

#include <algorithm>

namespace glowmere {

void LicenseData::addLicense(LicenseEntry entry) {
  // Read before the append below, this is the position the entry will get.
  const int index = static_cast<int>(licenses_.size());
  for (const QString& package : entry.packages) {
    addPackage(package);
    bindings_[package].push_back(index);
  }
  licenses_.push_back(std::move(entry));
}

void LicenseData::addPackage(const QString& name) {
  if (bindings_.contains(name)) return;
  bindings_.insert(name, {});
  if (!firstPackage_) firstPackage_ = name;
  packages_.append(name);
}

void LicenseData::sortPackages() {
  std::stable_sort(packages_.begin(), packages_.end(), [this](const QString& a, const QString& b) {
    // The first package precedes the others but not itself, as a strict ordering requires.
    if (a == firstPackage_) return b != firstPackage_;
    if (b == firstPackage_) return false;
    return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive) < 0;
  });
}

}  // namespace glowmere
