#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "bridge/api/audio.h"
#include "bridge/api/audio_api.h"
#include "bridge/api/engine_status.h"
#include "bridge/api/engine_status_api.h"
#include "kit/data/app_events_relay.h"

namespace glowmere {

class ElidedLabel;
class StatusIcon;

// What the status box reads: the engine's status and the audio input in use.
struct StatusEngine {
  engine::EngineStatusApi& status;
  engine::AudioApi& audio;
};

// The kinds of the box's status icon.
enum class StatusIconKind { paused, powerOff, error };

// A 15-unit status glyph, painted: two red bars, the power symbol or a round error sign.
class StatusIcon : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 15;

  explicit StatusIcon(StatusIconKind kind, QWidget* parent = nullptr);
  StatusIconKind kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusIconKind kind_;
};

// Draws its child with the engine status box below it, 20 from the left and bottom: the audio input
// device's name, an icon while the engine is not running, and the signal graph. The child ends
// above the box's strip, so nothing of a page lies under the box and can be hidden by it. The
// status is read once after the first frame and then follows the engine's status events; the
// device is read again on every app event. Needs an AppEvents and a SignalHistory above it.
class StatusWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBoxWidth = 250;
  static constexpr int kBoxHeight = 60;
  static constexpr int kGraphHeight = 35;
  static constexpr int kMargin = 20;
  // The strip along the bottom kept free for the box.
  static constexpr int kReservedHeight = kBoxHeight + kMargin;

  StatusWidget(QWidget* child, StatusEngine engine, QWidget* parent = nullptr);

  QWidget* box() const { return box_; }
  // The device line as shown.
  QString deviceText() const;
  // The status icon shown, or none.
  std::optional<StatusIconKind> iconKind() const;
  // The tooltip of the status icon; empty without one.
  QString iconTooltip() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static QCoro::Task<> initEngineStatus(QPointer<StatusWidget> self);
  static QCoro::Task<> refreshAudioDevice(QPointer<StatusWidget> self);
  void onAppEvent(const engine::AppEvent& event);
  void showStatus();
  void placeBox();
  void addGraph();

  StatusEngine engine_;
  std::optional<engine::EngineStatus> status_;
  AppEventsState::Subscription subscription_;
  std::optional<engine::AudioConfig> device_;
  QWidget* box_;
  ElidedLabel* deviceLabel_;
  QWidget* iconSlot_;
  QWidget* icon_ = nullptr;
  QWidget* graph_ = nullptr;
};

}  // namespace glowmere
