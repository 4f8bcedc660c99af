#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/ui.h"

namespace glowmere::engine {

// The operations of the engine module `ui`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class UiApi {
 public:
  virtual ~UiApi() = default;

  virtual QCoro::Task<UIConfig> qxrootApiUiUiConfigRead() = 0;
  virtual QCoro::Task<void> qxrootApiUiUiConfigWrite(const UIConfig& config) = 0;
};

}  // namespace glowmere::engine
