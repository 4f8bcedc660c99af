#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "bridge/api/fixture_device.h"
#include "kit/data/app_events_relay.h"
#include "pages/fixture_devices/fixture_device_details.h"
#include "pages/fixture_devices/fixture_devices_engine.h"

namespace glowmere {

class AppIconButton;
class TabDetailsArea;
class TabListColumn;

// The Devices tab of the Settings page: the stored devices with their health on the left, the
// selected one's details on the right. It re-reads the list whenever a device's health changes,
// deletes a device after asking, and opens the discovery dialog that adds new ones.
class FixtureDevices : public QWidget {
  Q_OBJECT

 public:
  explicit FixtureDevices(FixtureDevicesEngine engine, QWidget* parent = nullptr);
  ~FixtureDevices() override;

  // Re-reads the device list; the selection follows the device id, else the first device.
  QCoro::Task<> refresh();

  const std::vector<engine::FixtureDevice>& devices() const { return devices_; }
  const std::optional<engine::FixtureDevice>& selectedDevice() const { return selected_; }
  bool loaded() const { return loaded_; }
  AppIconButton* addButton() const;
  // The details pane, none while the list is empty or not read yet.
  FixtureDeviceDetails* details() const { return details_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void startEventListener();
  void selectDevice(const engine::FixtureDevice& device);
  QCoro::Task<> deleteFixture(engine::FixtureDevice device);
  void showAddDialog();

  void build();
  void buildDeviceRows();
  void buildDeviceDetails();

  FixtureDevicesEngine engine_;
  std::vector<engine::FixtureDevice> devices_;
  std::optional<engine::FixtureDevice> selected_;
  std::optional<AppEventsState::Subscription> eventSubscription_;
  bool loaded_ = false;
  bool listenerScheduled_ = false;

  TabListColumn* list_ = nullptr;
  TabDetailsArea* detailsArea_ = nullptr;
  QPointer<FixtureDeviceDetails> details_;
};

}  // namespace glowmere
