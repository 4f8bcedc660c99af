#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/fixture_device.h"
#include "bridge/api/fixture_discovery.h"
#include "bridge/lumen_stream.h"
#include "pages/fixture_devices/fixture_devices_engine.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

class AppCheckbox;
class AppListTileText;

// One discovered device as the dialog keeps it: ticked when first seen; a newer result for the
// same id replaces the result and keeps the tick.
struct FixtureDeviceItem {
  bool selected = true;
  engine::FixtureResult result;
};

// Finds devices on the network, lists those not stored yet with a tick each, and pairs and stores
// the ticked ones one at a time, from the end of the list. A device that fails stops the run on an
// error screen from which it is skipped, tried again, or the dialog cancelled; a summary counts
// the devices added, and Finish calls the completion callback.
class AddFixtureDevicesDialog : public QWidget {
  Q_OBJECT

 public:
  enum class Stage { selectFixtures, addingFixtures, showError, finished };

  static constexpr std::chrono::milliseconds kDiscoveryTime{5000};

  AddFixtureDevicesDialog(FixtureDevicesEngine engine, std::function<void()> onAdded,
                          QWidget* parent = nullptr);
  // Stops the discovery and the subscription, and the delayed stop with them.
  ~AddFixtureDevicesDialog() override;

  Stage stage() const { return stage_; }
  bool addEnabled() const { return addEnabled_; }
  // The discovered devices not stored yet, in the order first seen.
  std::vector<std::shared_ptr<FixtureDeviceItem>> newFixtures() const;
  AppCheckbox* checkboxOf(const QString& id) const { return checkboxes_.value(id); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // What the error screen shows: a pairing error, or the text of any other failure.
  struct Failure {
    std::optional<engine::PairingError> pairingError;
    QString text;
  };

  QCoro::Task<> refreshDevices();
  void startFixtureDiscovery();
  void onResult(engine::FixtureResult result);
  void onDiscoveryError(const std::exception_ptr& error);
  void updateButtonState();
  void startAddingFixtures();
  QCoro::Task<> addFixtureDevices();
  void fail(std::shared_ptr<FixtureDeviceItem> item, Failure failure);
  void skipAddingFixture();
  void retryAddingFixture();
  void setStage(Stage stage);

  void build();
  QWidget* buildSelectFixtures();
  void buildFixtureList();
  // While the list is empty, says why: still searching, nothing found, or all found stored.
  void showEmptyReason();
  QWidget* buildControls();
  QWidget* buildAddingFixtures();
  QWidget* buildErrorMessage();
  QWidget* buildContinueControls();
  QWidget* buildFinished();
  QWidget* cancelButton();
  QString errorText() const;

  FixtureDevicesEngine engine_;
  std::function<void()> onAdded_;

  std::vector<std::shared_ptr<FixtureDeviceItem>> discovered_;
  std::vector<engine::FixtureDevice> knownDevices_;
  bool knownDevicesLoaded_ = false;
  std::optional<engine::StreamSubscription> discoverySubscription_;
  std::unique_ptr<DebounceTimer> stopTimer_;
  // Until the delayed stop of the discovery.
  bool searching_ = true;
  bool addEnabled_ = false;
  Stage stage_ = Stage::selectFixtures;
  std::vector<std::shared_ptr<FixtureDeviceItem>> queue_;
  std::optional<Failure> failure_;
  std::shared_ptr<FixtureDeviceItem> failedItem_;
  qint64 total_ = 0;
  qint64 added_ = 0;

  QLabel* title_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* fixtureList_ = nullptr;
  QHash<QString, AppCheckbox*> checkboxes_;
  QLabel* emptyReason_ = nullptr;
  QWidget* controls_ = nullptr;
  QLabel* progress_ = nullptr;
};

// Opens the dialog in the application's dialog frame of this size and returns at once.
AddFixtureDevicesDialog* showAddFixtureDevicesDialog(QWidget* parent, FixtureDevicesEngine engine,
                                                     std::function<void()> onAdded, int height, int width);

}  // namespace glowmere
