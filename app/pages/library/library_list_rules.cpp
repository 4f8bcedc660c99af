/*
 * Describes three kinds of Library records to one shared list controller as tables of functions:
 * calls to the engine, ways to read an id and a name, and ways to derive renamed and duplicated
 * records. Effects and mixes list light items and read the full record by id, while for colour
 * schemes the entry is the record itself. The engine lambdas hold their API object by reference,
 * so that object must outlive the rules and whatever copies them.
 */
#include "pages/library/library_list_rules.h"

namespace glowmere {

using engine::Effect;
using engine::EffectColorScheme;
using engine::EffectItem;
using engine::EffectMix;
using engine::EffectMixItem;

// recordOf is left empty and read is set, since an EffectItem is not the whole Effect; the colour
// schemes do the reverse.
EffectListController::Rules effectListRules(engine::EffectApi& effects) {
  return {
      .list = [&effects] { return effects.qxrootApiEffectEffectList(); },
      .read = [&effects](const QString& id) { return effects.qxrootApiEffectEffectRead(id); },
      .recordOf = {},
      .create = [&effects] { return effects.qxrootApiEffectEffectCreate(); },
      .write = [&effects](const Effect& effect) { return effects.qxrootApiEffectEffectWrite(effect); },
      .remove =
          [&effects](const EffectItem& item) { return effects.qxrootApiEffectEffectDeleteById(item.id); },
      .entryId = [](const EffectItem& item) { return item.id; },
      .entryName = [](const EffectItem& item) { return item.name; },
      .recordId = [](const Effect& effect) { return effect.id(); },
      .entryOf =
          [](const Effect& effect) {
            // Fills the two members that entryId and entryName read, so an entry made from a
            // record is identified like one that came from the list.
            EffectItem item;
            item.id = effect.id();
            item.name = effect.name();
            return item;
          },
      .withName = [](const Effect& effect, const QString& name) { return effect.copyWith({.name = name}); },
      .duplicate = [](const Effect& source, const QString& id,
                      const QString& name) { return source.copyWith({.id = id, .name = name}); },
  };
}

EffectMixListController::Rules effectMixListRules(engine::EffectMixApi& mixes) {
  return {
      .list = [&mixes] { return mixes.qxrootApiEffectMixEffectMixList(); },
      .read = [&mixes](const QString& id) { return mixes.qxrootApiEffectMixEffectMixRead(id); },
      .recordOf = {},
      .create = [&mixes] { return mixes.qxrootApiEffectMixEffectMixCreate(); },
      .write = [&mixes](const EffectMix& mix) { return mixes.qxrootApiEffectMixEffectMixWrite(mix); },
      .remove =
          [&mixes](const EffectMixItem& item) {
            return mixes.qxrootApiEffectMixEffectMixDeleteById(item.id);
          },
      .entryId = [](const EffectMixItem& item) { return item.id; },
      .entryName = [](const EffectMixItem& item) { return item.name; },
      .recordId = [](const EffectMix& mix) { return mix.id(); },
      .entryOf =
          [](const EffectMix& mix) {
            EffectMixItem item;
            item.id = mix.id();
            item.name = mix.name();
            return item;
          },
      .withName = [](const EffectMix& mix, const QString& name) { return mix.copyWith({.name = name}); },
      .duplicate =
          [](const EffectMix& source, const QString& id, const QString& name) {
            // The two empty optionals must be passed: copyWith keeps a field that is left out, so
            // a copy of a mix with sceneId 7 would otherwise still carry sceneId 7.
            return source.copyWith({.id = id,
                                    .name = name,
                                    .sceneId = std::optional<std::int64_t>{},
                                    .fixtureId = std::optional<QString>{}});
          },
  };
}

ColorSchemeListController::Rules colorSchemeListRules(engine::EffectColorApi& colors) {
  // Entry and record are the same type here, so this one function serves as both recordOf and
  // entryOf, and a listed scheme needs no read, which is why read is left empty.
  const auto same = [](const EffectColorScheme& scheme) { return scheme; };
  const auto id = [](const EffectColorScheme& scheme) { return scheme.id(); };
  return {
      .list = [&colors] { return colors.qxrootApiEffectColorEffectColorSchemeReadAll(); },
      .read = {},
      .recordOf = same,
      .create = [&colors] { return colors.qxrootApiEffectColorEffectColorSchemeCreate(); },
      .write =
          [&colors](const EffectColorScheme& scheme) {
            return colors.qxrootApiEffectColorEffectColorSchemeWrite(scheme);
          },
      .remove =
          [&colors](const EffectColorScheme& scheme) {
            // Takes the whole scheme, whereas effects and mixes are deleted by id alone.
            return colors.qxrootApiEffectColorEffectColorSchemeDelete(scheme);
          },
      .entryId = id,
      .entryName = [](const EffectColorScheme& scheme) { return scheme.name(); },
      .recordId = id,
      .entryOf = same,
      .withName = [](const EffectColorScheme& scheme,
                     const QString& name) { return scheme.copyWith({.name = name}); },
      .duplicate = [](const EffectColorScheme& source, const QString& id,
                      const QString& name) { return source.copyWith({.id = id, .name = name}); },
      .sorted = false,
      .awaitRefreshAfterDelete = false,
  };
}

}  // namespace glowmere
