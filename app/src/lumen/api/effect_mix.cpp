/*
 * Builds, copies, prints, hashes and decodes effect mixes, their layers and their list entries.
 * Decoding runs from the outside in: the mix decoder checks the record and hands its list of
 * layers to the layer decoder, which passes on the effect, the transforms and the blend. Hashing
 * and printing walk the same nesting. The record decoders read fields by position, so their order
 * must match the order on the wire.
 */
#include "src/lumen/api/effect_mix.h"

#include <QHashFunctions>

#include <array>

#include "src/lumen/api/record_helpers.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

using ::qHash;

namespace {

// Indexed by the enumerator's value, so the order must follow Blend. With a name missing this
// would still compile and leave a null pointer at the end of the array.
constexpr std::array<const char*, kBlendCount> kBlendNames = {"normal", "add",     "screen", "dodge",
                                                              "burn",   "lighten", "darken"};

std::int64_t microsOf(UtcTime time) {
  return time.time_since_epoch().count();
}

// Reads the raw number as microseconds since the clock's epoch, so 1500000 becomes 1.5 seconds
// after it.
UtcTime dco_decode_utc_time(const WireValue& raw) {
  return UtcTime(std::chrono::microseconds(dco_decode_i_64(raw)));
}

}  // namespace

QString toString(Blend value) {
  // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
  // Position 2 gives Blend.screen.
  return QStringLiteral("Blend.") + QString::fromLatin1(kBlendNames.at(static_cast<std::size_t>(value)));
}

Layer::Layer(QString name, std::optional<Effect> effect, std::vector<LayerTransform> transforms, Blend blend)
    : name_(std::move(name)), effect_(std::move(effect)), transforms_(std::move(transforms)), blend_(blend) {}

// An absent change keeps the current value. The effect is itself optional, so a change that is
// present but holds no effect removes it, while no change at all keeps it.
Layer Layer::copyWith(const Changes& changes) const {
  return Layer(changes.name.value_or(name_), changes.effect.value_or(effect_),
               changes.transforms.value_or(transforms_), changes.blend.value_or(blend_));
}

QString Layer::toString() const {
  return QStringLiteral("Layer(name: ") + name_ + QStringLiteral(", effect: ") +
         (effect_ ? effect_->toString() : QStringLiteral("null")) + QStringLiteral(", transforms: ") +
         listText(transforms_, [](const LayerTransform& transform) { return transform.toString(); }) +
         QStringLiteral(", blend: ") + engine::toString(blend_) + QLatin1Char(')');
}

EffectMix::EffectMix(QString id, QString name, std::vector<Layer> layers,
                     std::optional<std::int64_t> scene_id, std::optional<QString> fixture_id)
    : id_(std::move(id)),
      name_(std::move(name)),
      layers_(std::move(layers)),
      scene_id_(scene_id),
      fixture_id_(std::move(fixture_id)) {}

EffectMix EffectMix::copyWith(const Changes& changes) const {
  return EffectMix(changes.id.value_or(id_), changes.name.value_or(name_), changes.layers.value_or(layers_),
                   changes.sceneId.value_or(scene_id_), changes.fixtureId.value_or(fixture_id_));
}

QString EffectMix::toString() const {
  return QStringLiteral("EffectMix(id: ") + id_ + QStringLiteral(", name: ") + name_ +
         QStringLiteral(", layers: ") +
         listText(layers_, [](const Layer& layer) { return layer.toString(); }) +
         QStringLiteral(", sceneId: ") + (scene_id_ ? QString::number(*scene_id_) : QStringLiteral("null")) +
         QStringLiteral(", fixtureId: ") + fixture_id_.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

// The result of one step seeds the next, so the order of the transforms counts. The presence flag
// goes in first, which gives a layer without an effect its own input.
std::size_t qHash(const Layer& layer, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("Layer"), layer.name(), layer.effect().has_value());
  if (layer.effect()) {
    seed = qHash(*layer.effect(), seed);
  }
  for (const LayerTransform& transform : layer.transforms()) {
    seed = qHash(transform, seed);
  }
  // An integer argument brings no namespace into the lookup, so this call reaches Qt's overload
  // through the using-declaration at the top of the namespace.
  return qHash(static_cast<std::int32_t>(layer.blend()), seed);
}

std::size_t qHash(const EffectMixItem& item, std::size_t seed) {
  return qHashMulti(seed, item.id, item.name, microsOf(item.firstTime), microsOf(item.secondTime));
}

std::size_t qHash(const EffectMix& mix, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("EffectMix"), mix.id(), mix.name());
  for (const Layer& layer : mix.layers()) {
    seed = qHash(layer, seed);
  }
  // An absent scene id is hashed as 0; the flag before it makes the input differ from that of a
  // real scene id of 0. The fixture id is treated the same way with an empty string.
  return qHashMulti(seed, mix.sceneId().has_value(), mix.sceneId().value_or(0), mix.fixtureId().has_value(),
                    mix.fixtureId().value_or(QString()));
}

Blend dco_decode_blend(const WireValue& raw) {
  return decodeEnum<Blend>(raw, kBlendCount);
}

Layer dco_decode_layer(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return Layer(dco_decode_String(fields[0]), decodeOptional(fields[1], dco_decode_effect),
               dco_decode_list_layer_transform(fields[2]), dco_decode_blend(fields[3]));
}

EffectMix dco_decode_effect_mix(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 5);
  return EffectMix(dco_decode_String(fields[0]), dco_decode_String(fields[1]),
                   decodeList(fields[2], dco_decode_layer), dco_decode_opt_box_autoadd_i_64(fields[3]),
                   dco_decode_opt_String(fields[4]));
}

EffectMixItem dco_decode_effect_mix_item(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return EffectMixItem{dco_decode_String(fields[0]), dco_decode_String(fields[1]),
                       dco_decode_utc_time(fields[2]), dco_decode_utc_time(fields[3])};
}

std::vector<EffectMixItem> dco_decode_list_effect_mix_item(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_mix_item);
}

}  // namespace glowmere::engine
