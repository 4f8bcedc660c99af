#pragma once

#include <QObject>
#include <optional>

#include "update/controller/update_state.h"

namespace glowmere::update {

// The result of the last manual update check, none before the first. Every result published is
// announced, the same result again included, so that each manual check gets its own answer on
// screen (a second "up to date" in a row shows its alert again).
class ManualUpdateCheckNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::optional<ManualUpdateCheckResult>& value() const { return value_; }
  void publish(ManualUpdateCheckResult result);

 signals:
  void published(ManualUpdateCheckResult result);

 private:
  std::optional<ManualUpdateCheckResult> value_;
};

}  // namespace glowmere::update
