#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/transform.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// The engine module `effect_mix`: effect mixes, their layers and the library's list entries.
namespace glowmere::engine {

// How the engine blends a layer with the layers of its mix; the position is the wire value.
enum class Blend : std::int32_t { normal, add, screen, dodge, burn, lighten, darken };
inline constexpr std::size_t kBlendCount = 7;

QString toString(Blend value);

// One layer of a mix: the effect it runs (an embedded copy of a library effect, or none yet),
// its transforms in order and its blend.
class Layer {
 public:
  struct Changes {
    std::optional<QString> name{};
    std::optional<std::optional<Effect>> effect{};
    std::optional<std::vector<LayerTransform>> transforms{};
    std::optional<Blend> blend{};
  };

  Layer(QString name, std::optional<Effect> effect, std::vector<LayerTransform> transforms, Blend blend);

  // A new layer with the engine's defaults.
  static QCoro::Task<Layer> create();

  const QString& name() const { return name_; }
  const std::optional<Effect>& effect() const { return effect_; }
  const std::vector<LayerTransform>& transforms() const { return transforms_; }
  Blend blend() const { return blend_; }

  Layer copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const Layer&) const = default;

 private:
  QString name_;
  std::optional<Effect> effect_;
  std::vector<LayerTransform> transforms_;
  Blend blend_;
};

// The list entry of a stored mix. Plain value; the application shows `name`, uses `id` and only
// carries the two times.
struct EffectMixItem {
  QString id;
  QString name;
  UtcTime firstTime;
  UtcTime secondTime;

  bool operator==(const EffectMixItem&) const = default;

  // The engine's JSON text of the item.
  QCoro::Task<QString> toJson() const;
};

// A stack of layers. sceneId and fixtureId name the scene fixture that holds the mix; both are
// absent for a mix of the library, and the application never sets them itself.
class EffectMix {
 public:
  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<std::vector<Layer>> layers{};
    std::optional<std::optional<std::int64_t>> sceneId{};
    std::optional<std::optional<QString>> fixtureId{};
  };

  EffectMix(QString id, QString name, std::vector<Layer> layers, std::optional<std::int64_t> sceneId,
            std::optional<QString> fixtureId);

  // A new, unstored mix with a fresh id and the engine's defaults (synchronous engine call).
  static EffectMix create();
  static QCoro::Task<void> deleteById(const QString& id);
  static QCoro::Task<std::vector<EffectMixItem>> list();
  static QCoro::Task<EffectMix> read(const QString& id);
  static QCoro::Task<EffectMix> readFromFile(const QString& path);

  // A copy that may be changed and stored without touching this mix (synchronous engine call).
  EffectMix duplicate() const;
  QCoro::Task<QString> toJson() const;
  // Stores the mix under its id, replacing a stored mix with that id.
  QCoro::Task<void> write() const;
  QCoro::Task<void> writeToFile(const QString& path) const;

  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  const std::vector<Layer>& layers() const { return layers_; }
  const std::optional<std::int64_t>& sceneId() const { return sceneId_; }
  const std::optional<QString>& fixtureId() const { return fixtureId_; }

  EffectMix copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const EffectMix&) const = default;

 private:
  QString id_;
  QString name_;
  std::vector<Layer> layers_;
  std::optional<std::int64_t> sceneId_;
  std::optional<QString> fixtureId_;
};

std::size_t qHash(const Layer& layer, std::size_t seed = 0);
std::size_t qHash(const EffectMixItem& item, std::size_t seed = 0);
std::size_t qHash(const EffectMix& mix, std::size_t seed = 0);

Blend dco_decode_blend(const WireValue& raw);
Layer dco_decode_layer(const WireValue& raw);
EffectMix dco_decode_effect_mix(const WireValue& raw);
EffectMixItem dco_decode_effect_mix_item(const WireValue& raw);
std::vector<EffectMixItem> dco_decode_list_effect_mix_item(const WireValue& raw);

void cst_api_fill_to_wire_effect_mix(LumenLibApiImplPlatform& platform, const EffectMix& mix,
                                     wire_cst_effect_mix& wire);
wire_cst_effect_mix* cst_encode_box_autoadd_effect_mix(LumenLibApiImplPlatform& platform,
                                                       const EffectMix& mix);
wire_cst_effect_mix_item* cst_encode_box_autoadd_effect_mix_item(LumenLibApiImplPlatform& platform,
                                                                 const EffectMixItem& item);

}  // namespace glowmere::engine
