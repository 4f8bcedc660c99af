/*
 * Converts effect mixes, their layers and the library's list entries between C++ values and the
 * engine's wire form, and gives them copying, text and hashing. Encoding runs from a mix down
 * through its layers into structs obtained from the platform object; decoding runs the other way,
 * from a positional record to a finished value. Field positions and counts are the contract with
 * the engine, so a new field has to be added to the encoder, the decoder, copyWith, toString and
 * qHash together.
 */
#include "bridge/api/effect_mix.h"

#include <QHashFunctions>

#include <array>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

using ::qHash;

namespace {

// Indexed by the numeric value of Blend, so the order must follow the enum. A missing name would
// still compile and leave a null pointer at the end of the array.
constexpr std::array<const char*, kBlendCount> kBlendNames = {"normal", "add",     "screen", "dodge",
                                                              "burn",   "lighten", "darken"};

// Reads the integer as microseconds since the epoch of UtcTime: 1500000 becomes 1.5 seconds after
// it.
UtcTime dco_decode_utc_time(const WireValue& raw) {
  return UtcTime(std::chrono::microseconds(dco_decode_i_64(raw)));
}

// Fills a slot that encodeList provides; the strings, effect and transforms it points to are
// encoded through the same platform object.
void fillLayer(LumenLibApiImplPlatform& platform, const Layer& layer, wire_cst_layer& wire) {
  wire.name = platform.cst_encode_String(layer.name());
  // A layer without an effect crosses as a null pointer, the counterpart of decodeOptional in
  // dco_decode_layer.
  wire.effect = layer.effect() ? cst_encode_box_autoadd_effect(platform, *layer.effect()) : nullptr;
  wire.transforms = cst_encode_list_layer_transform(platform, layer.transforms());
  wire.blend = LumenLibApiImplPlatform::cst_encode_enum(layer.blend());
}

}  // namespace

// Blend::screen has value 2 and gives "Blend.screen". A number outside 0 to 6 makes at() throw
// std::out_of_range; a negative one does too, since the cast turns it into a huge index.
QString toString(Blend value) {
  return QStringLiteral("Blend.") + QString::fromLatin1(kBlendNames.at(static_cast<std::size_t>(value)));
}

Layer::Layer(QString name, std::optional<Effect> effect, std::vector<LayerTransform> transforms, Blend blend)
    : name_(std::move(name)), effect_(std::move(effect)), transforms_(std::move(transforms)), blend_(blend) {}

// Fields left empty in changes keep their current value. The effect has two optional levels: an
// empty outer one keeps the effect, while an outer one holding an empty std::optional<Effect>
// removes it. Assigning std::nullopt empties the outer level and therefore keeps the effect.
Layer Layer::copyWith(const Changes& changes) const {
  return Layer(changes.name.value_or(name_), changes.effect.value_or(effect_),
               changes.transforms.value_or(transforms_), changes.blend.value_or(blend_));
}

// The blend needs the engine:: qualifier because inside the class the member toString hides the
// free function.
QString Layer::toString() const {
  return QStringLiteral("Layer(name: ") + name_ + QStringLiteral(", effect: ") +
         (effect_ ? effect_->toString() : QStringLiteral("null")) + QStringLiteral(", transforms: ") +
         listText(transforms_, [](const LayerTransform& transform) { return transform.toString(); }) +
         QStringLiteral(", blend: ") + engine::toString(blend_) + QLatin1Char(')');
}

EffectMix::EffectMix(QString id, QString name, std::vector<Layer> layers, std::optional<std::int64_t> sceneId,
                     std::optional<QString> fixtureId)
    : id_(std::move(id)),
      name_(std::move(name)),
      layers_(std::move(layers)),
      sceneId_(sceneId),
      fixtureId_(std::move(fixtureId)) {}

// sceneId and fixtureId use the same two levels as the effect in Layer::copyWith: with sceneId 5,
// an empty change keeps 5 and a change holding an empty optional clears it.
EffectMix EffectMix::copyWith(const Changes& changes) const {
  return EffectMix(changes.id.value_or(id_), changes.name.value_or(name_), changes.layers.value_or(layers_),
                   changes.sceneId.value_or(sceneId_), changes.fixtureId.value_or(fixtureId_));
}

QString EffectMix::toString() const {
  return QStringLiteral("EffectMix(id: ") + id_ + QStringLiteral(", name: ") + name_ +
         QStringLiteral(", layers: ") +
         listText(layers_, [](const Layer& layer) { return layer.toString(); }) +
         QStringLiteral(", sceneId: ") + (sceneId_ ? QString::number(*sceneId_) : QStringLiteral("null")) +
         QStringLiteral(", fixtureId: ") + fixtureId_.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

// Each step feeds its result in as the next seed, so the order of the transforms counts, as it
// does in operator==. Any field added to the comparison may be added here, but a field that the
// comparison ignores must not be, or equal layers would hash differently.
std::size_t qHash(const Layer& layer, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("Layer"), layer.name(), layer.effect().has_value());
  if (layer.effect()) {
    seed = qHash(*layer.effect(), seed);
  }
  for (const LayerTransform& transform : layer.transforms()) {
    seed = qHash(transform, seed);
  }
  return qHash(static_cast<std::int32_t>(layer.blend()), seed);
}

std::size_t qHash(const EffectMixItem& item, std::size_t seed) {
  return qHashMulti(seed, item.id, item.name, microsOf(item.firstTime), microsOf(item.secondTime));
}

// Chains the layers in stack order, so swapping two different layers changes the input of the
// hash.
std::size_t qHash(const EffectMix& mix, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("EffectMix"), mix.id(), mix.name());
  for (const Layer& layer : mix.layers()) {
    seed = qHash(layer, seed);
  }
  // Presence is hashed beside the value because value_or maps an absent scene to 0: absent gives
  // (false, 0) and scene 0 gives (true, 0).
  return qHashMulti(seed, mix.sceneId().has_value(), mix.sceneId().value_or(0), mix.fixtureId().has_value(),
                    mix.fixtureId().value_or(QString()));
}

// A new blend needs the enum, kBlendCount and kBlendNames changed together, since this decoder
// takes its range from the count.
Blend dco_decode_blend(const WireValue& raw) {
  return decodeEnum<Blend>(raw, kBlendCount);
}

// The wire order is name, effect, transforms, blend. The count given to expectRecord must cover
// the highest index used below it.
Layer dco_decode_layer(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return Layer(dco_decode_String(fields[0]), decodeOptional(fields[1], dco_decode_effect),
               dco_decode_list_layer_transform(fields[2]), dco_decode_blend(fields[3]));
}

// Layers are decoded in list order, one dco_decode_layer call per element; the scene and fixture
// may each be absent.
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

// Writes into a struct the caller already has, so the boxed form below can reuse it.
void cst_api_fill_to_wire_effect_mix(LumenLibApiImplPlatform& platform, const EffectMix& mix,
                                     wire_cst_effect_mix& wire) {
  wire.id = platform.cst_encode_String(mix.id());
  wire.name = platform.cst_encode_String(mix.name());
  // The member pointer names the wire function that allocates the list, and the lambda fills one
  // slot per layer.
  wire.layers = platform.encodeList(
      &LumenLibWire::cst_new_list_layer, mix.layers(),
      [&platform](const Layer& layer, wire_cst_layer& slot) { fillLayer(platform, layer, slot); });
  wire.scene_id = platform.cst_encode_opt_box_autoadd_i_64(mix.sceneId());
  wire.fixture_id = platform.cst_encode_opt_String(mix.fixtureId());
}

wire_cst_effect_mix* cst_encode_box_autoadd_effect_mix(LumenLibApiImplPlatform& platform,
                                                       const EffectMix& mix) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_mix, mix,
                            [&platform](const EffectMix& value, wire_cst_effect_mix& box) {
                              cst_api_fill_to_wire_effect_mix(platform, value, box);
                            });
}

wire_cst_effect_mix_item* cst_encode_box_autoadd_effect_mix_item(LumenLibApiImplPlatform& platform,
                                                                 const EffectMixItem& item) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_mix_item, item,
                            [&platform](const EffectMixItem& value, wire_cst_effect_mix_item& box) {
                              box.id = platform.cst_encode_String(value.id);
                              box.name = platform.cst_encode_String(value.name);
                              // The raw tick count goes out, whereas dco_decode_utc_time reads
                              // microseconds; both directions agree only while UtcTime ticks in
                              // microseconds.
                              box.first_time = value.firstTime.time_since_epoch().count();
                              box.second_time = value.secondTime.time_since_epoch().count();
                            });
}

// Engine-backed members such as EffectMix::read and Layer::create have no handwritten body above;
// this applies the wrapper macro to the module's operation list.
GLOWMERE_EFFECT_MIX_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
