#pragma once

#include <memory>

#include "kit/data/asset_bundle.h"
#include "kit/data/license_registry.h"

namespace glowmere {

// The licences shipped as assets: for each key of "AssetManifest.json" that starts with
// "licenses/" and ends with ".pkg.txt", one entry whose package is that asset's whole text and
// whose licence is the text of the same key with ".license.txt" in place of ".pkg.txt", one
// paragraph per line. Nothing is read before the first entry is asked for.
std::unique_ptr<LicenseEntrySource> getExtraLicenses(AssetBundle& bundle = AssetBundle::root());

// Registers getExtraLicenses with the licence registry, once per process.
void loadExtraLicenses();

}  // namespace glowmere
