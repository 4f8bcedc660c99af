#pragma once

#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/effect_mix_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/api/transform_api.h"
#include "pages/library/library_file_chooser.h"

namespace glowmere {

// The engine modules the Library's lists and editors call, and the file choosers of export and
// import.
struct LibraryEngine {
  engine::EffectApi& effects;
  engine::EffectMixApi& mixes;
  engine::EffectColorApi& colors;
  engine::FixturePreviewApi& previews;
  engine::TransformApi& transforms;
  LibraryFileChooser& files;
};

}  // namespace glowmere
