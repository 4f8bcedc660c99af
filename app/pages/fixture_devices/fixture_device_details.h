#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

#include "bridge/api/fixture_device.h"
#include "kit/widgets/app_knob.h"
#include "pages/fixture_devices/fixture_devices_engine.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppButton;
class AppLabel;

// The knob's value label: the value in percent, rounded half away from zero ("50%").
QString maxBrightnessText(double value);

// The details of the selected device: what it is and where it answers, a button that asks it for
// its configuration again, its maximum brightness (written half a second after the last change)
// and the warnings of its health. One pane follows the selection from device to device.
class FixtureDeviceDetails : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSaveDelay{500};
  static constexpr int kMaxWidth = 500;

  FixtureDeviceDetails(FixtureDevicesEngine engine, engine::FixtureDevice device, QWidget* parent = nullptr);
  // A change still waiting is written at once, for the device it was made on.
  ~FixtureDeviceDetails() override;

  // As a rebuild by the tab with the selected device. A device equal to the one given before
  // leaves the pane alone, so a device read through "Refresh Device" stays shown.
  void setDevice(const engine::FixtureDevice& device);

  const engine::FixtureDevice& device() const { return device_; }
  double maxBrightness() const { return maxBrightness_; }
  AppKnob* knob() const { return knob_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void replaceDevice(const engine::FixtureDevice& device);
  void showDevice(const engine::FixtureDevice& device);
  void build();
  QWidget* buildDeviceCard();
  QWidget* buildSettings();
  void buildMaxBrightness();
  void buildHealthWarnings();
  void setMaxBrightness(double value);
  void saveMaxBrightness();
  void writePendingChange();
  QCoro::Task<> refreshDeviceConfig();

  FixtureDevicesEngine engine_;
  engine::FixtureDevice given_;
  engine::FixtureDevice device_;
  double maxBrightness_ = 0;
  std::unique_ptr<DebounceTimer> saveTimer_;
  bool savePending_ = false;

  AppLabel* labels_[4] = {};
  QLabel* values_[4] = {};
  AppButton* refreshButton_ = nullptr;
  AppLabel* maxBrightnessLabel_ = nullptr;
  QWidget* knobBox_ = nullptr;
  QPointer<AppKnob> knob_;
  QWidget* warnings_ = nullptr;
};

}  // namespace glowmere
