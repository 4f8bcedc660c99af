#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>

#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Module ui: the saved window size.
namespace glowmere::engine {

// The window size in logical pixels. Sent as 32-bit reals, so a written size reads back with
// 32-bit precision. An immutable value.
class UIConfig {
 public:
  UIConfig(double windowWidth, double windowHeight)
      : windowWidth_(windowWidth), windowHeight_(windowHeight) {}

  double windowWidth() const { return windowWidth_; }
  double windowHeight() const { return windowHeight_; }

  UIConfig copyWith(std::optional<double> windowWidth = std::nullopt,
                    std::optional<double> windowHeight = std::nullopt) const {
    return UIConfig(windowWidth.value_or(windowWidth_), windowHeight.value_or(windowHeight_));
  }

  // "UIConfig(windowWidth: 1280.0, windowHeight: 720.0)".
  QString toString() const;

  // Both fields equal as numbers.
  friend bool operator==(const UIConfig&, const UIConfig&) = default;

  // The stored size; the engine always has one.
  static QCoro::Task<UIConfig> read();
  // Stores this size; fails with the engine's EngineException.
  QCoro::Task<void> write() const;

 private:
  double windowWidth_;
  double windowHeight_;
};

std::size_t qHash(const UIConfig& config, std::size_t seed = 0);

UIConfig dco_decode_ui_config(const WireValue& raw);
void cst_api_fill_to_wire_ui_config(const UIConfig& config, wire_cst_ui_config& wire);
wire_cst_ui_config* cst_encode_box_autoadd_ui_config(LumenLibApiImplPlatform& platform,
                                                     const UIConfig& config);

}  // namespace glowmere::engine
