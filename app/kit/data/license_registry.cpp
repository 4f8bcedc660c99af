/*
 * Keeps factories of licence sources and drains them one after another. Each gathering calls the
 * factories anew, so no reading position carries over.
 */
#include "kit/data/license_registry.h"

#include <exception>

namespace glowmere {

LicenseRegistry& LicenseRegistry::instance() {
  static LicenseRegistry registry;
  return registry;
}

void LicenseRegistry::addSource(Source source) {
  sources_.push_back(std::move(source));
}

std::vector<LicenseEntry> LicenseRegistry::gather(
    const std::function<void(const std::exception&)>& onFailure) const {
  std::vector<LicenseEntry> entries;
  for (const Source& source : sources_) {
    // Entries pushed before a throw stay in the list; an exception not derived from std::exception
    // leaves gather.
    try {
      const std::unique_ptr<LicenseEntrySource> reader = source();
      while (std::optional<LicenseEntry> entry = reader->next()) entries.push_back(std::move(*entry));
    } catch (const std::exception& failure) {
      onFailure(failure);
    }
  }
  return entries;
}

}  // namespace glowmere
