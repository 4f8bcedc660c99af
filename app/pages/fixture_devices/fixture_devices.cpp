/*
 * Shows the stored devices as rows beside the details of the selected one. refresh() awaits the
 * engine's list, stores it, works out the selection from the id selected before and calls build(),
 * which redraws header, rows and details from devices_, selected_ and loaded_. A tap on a row
 * changes only selected_ and goes straight to build(). A finished deletion, the add dialog's
 * callback and a health-change event all lead to refresh(), the one place where devices_ is
 * replaced.
 */
#include "pages/fixture_devices/fixture_devices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

#include <stdexcept>
#include <utility>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "pages/fixture_devices/add_fixture_devices_dialog.h"
#include "pages/fixture_devices/fixture_device_details.h"
#include "pages/fixture_devices/selection_after_reload.h"
#include "pages/fixture_devices/tab_details_area.h"
#include "pages/fixture_devices/tab_layout.h"
#include "pages/fixture_devices/tab_list_column.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcDevices, "glowmere.settings.devices")

const QString kEventListener = QStringLiteral("glowmere.settings.devices");

constexpr QRgb kErrorColor = 0xFFF44336;
constexpr QRgb kWarningColor = 0xFFFF9800;

// The health icon of a row: red for error and unreachable, orange for warning, none for ok.
QWidget* healthIcon(const engine::FixtureHealth& health) {
  switch (health.kind()) {
    case engine::FixtureHealth::Kind::ok:
      return nullptr;
    case engine::FixtureHealth::Kind::warning:
      return new AppIcon({AppIcons::warning, std::nullopt, QColor::fromRgba(kWarningColor)});
    case engine::FixtureHealth::Kind::unreachable:
    case engine::FixtureHealth::Kind::error:
      // Leaving the switch here rather than returning gives a kind outside the listed ones the red
      // icon too.
      break;
  }
  return new AppIcon({AppIcons::error, std::nullopt, QColor::fromRgba(kErrorColor)});
}

// The Delete action: the alert stays open when the deletion fails.
QCoro::Task<> deleteAndReload(engine::FixtureDeviceApi& devices, engine::FixtureDevice device,
                              QPointer<FixtureDevices> tab) {
  // If the deletion throws, the coroutine ends here and the list is not read again. The tab may be
  // destroyed during the wait, so it is reached only through the guarded pointer.
  co_await devices.qxrootApiFixtureDeviceFixtureDeviceDelete(device);
  if (tab) tab->refresh();
}

}  // namespace

// The column and the details area must exist before build(), which uses both unchecked. This first
// build() runs with loaded_ false and so shows the progress ring; the refresh() after it brings
// the rows.
FixtureDevices::FixtureDevices(FixtureDevicesEngine engine, QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)) {
  list_ = new TabListColumn;
  detailsArea_ = new TabDetailsArea;
  layOutTab(this, list_, detailsArea_);
  build();
  refresh();
}

FixtureDevices::~FixtureDevices() = default;

AppIconButton* FixtureDevices::addButton() const {
  return list_->addButton();
}

void FixtureDevices::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event comes each time the tab is shown again, so the flag keeps it to one subscription.
  if (listenerScheduled_) return;
  listenerScheduled_ = true;
  // Once the first frame is out, as the tab is then inside the application's holders.
  QTimer::singleShot(0, this, [this] { startEventListener(); });
}

void FixtureDevices::startEventListener() {
  try {
    eventSubscription_.emplace(
        AppEvents::of(this).listen(kEventListener, [this](const engine::AppEvent& event) {
          // The event's own contents are not used: a health change of one device re-reads the
          // whole list.
          if (event.as<engine::AppEvent_FixtureDeviceHealthChanged>()) refresh();
        }));
  } catch (const std::logic_error& missing) {
    // Without app events the tab goes on working; it just no longer re-reads the list when a
    // device's health changes.
    qCWarning(lcDevices) << "No app events reach the Devices tab:" << missing.what();
  }
}

QCoro::Task<> FixtureDevices::refresh() {
  QPointer<FixtureDevices> self(this);
  std::vector<engine::FixtureDevice> devices;
  try {
    devices = co_await engine_.devices.qxrootApiFixtureDeviceFixtureDeviceAll();
  } catch (const std::exception& failure) {
    // A failed read leaves devices_, selected_ and loaded_ as they were, so what is on screen
    // stays.
    qCWarning(lcDevices) << "Reading the stored devices failed:" << failure.what();
    co_return;
  }
  // The tab can be destroyed while the read is under way; no member may be touched after the await
  // before this check.
  if (!self) co_return;
  // Taken after the await, so that a row tapped during the read keeps its selection. With A, B and
  // C listed and B selected, a new list of A and C selects A, while one that still has B selects
  // B's new record.
  const std::optional<QString> selectedId = selected_ ? std::optional(selected_->id) : std::nullopt;
  devices_ = std::move(devices);
  loaded_ = true;
  selected_ = selectionAfterReload(devices_, selectedId);
  build();
}

void FixtureDevices::selectDevice(const engine::FixtureDevice& device) {
  // Copied before build() retires the row whose tap handler holds the device passed in.
  selected_ = device;
  build();
}

// Takes the device by value: the list may be rebuilt while the dialog is open, and the button's
// handler that held the device goes with its row.
QCoro::Task<> FixtureDevices::deleteFixture(engine::FixtureDevice device) {
  QLabel* content = alertMessage(&AppLocalizations::deleteFixtureConfirmation);
  engine::FixtureDeviceApi& devices = engine_.devices;
  QPointer<FixtureDevices> self(this);
  // Built before the await: g++ 12 destroys temporaries of an awaited expression twice.
  AlertOptions options{.primaryAction = AppAlertAction{
                           &AppLocalizations::deleteLabel, AppButtonStyle::destructive,
                           [&devices, device, self] { return deleteAndReload(devices, device, self); }}};
  const CatalogueText title = [](const AppLocalizations& texts) {
    return texts.deleteLabel() + QLatin1Char(' ') + texts.fixture(1) + QLatin1Char('?');
  };
  co_await showAppAlertDialog(this, content, title, std::move(options));
}

void FixtureDevices::showAddDialog() {
  // Measures the top-level window, not the tab. A window 1000 wide and 800 high gives 720 and 500
  // as the last two arguments; fractions are dropped.
  const QSize window = this->window()->size();
  QPointer<FixtureDevices> self(this);
  showAddFixtureDevicesDialog(
      this, engine_,
      [self] {
        if (self) self->refresh();
      },
      static_cast<int>(window.height() * 0.9), window.width() / 2);
}

void FixtureDevices::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A language change needs new texts but no new read. The check on list_ covers events that
  // arrive before the constructor has made the column.
  if (event->type() == QEvent::LocaleChange && list_) build();
}

void FixtureDevices::build() {
  // The add button glows only once a read has returned no devices, not while the first read is
  // still pending.
  list_->setHeader(
      AppLocalizations::of(*this).deviceNoun(2), [this] { showAddDialog(); }, loaded_ && devices_.empty());
  buildDeviceRows();
  buildDeviceDetails();
}

void FixtureDevices::buildDeviceRows() {
  std::vector<TabListColumn::Row> rows;
  for (const engine::FixtureDevice& device : devices_) {
    auto* trailing = new QWidget;
    auto* parts = new QHBoxLayout(trailing);
    parts->setContentsMargins(0, 0, 0, 0);
    if (QWidget* icon = healthIcon(device.health)) parts->addWidget(icon);
    // The handler holds its own copy of the device, since refresh() replaces devices_ and would
    // leave a reference into it dangling.
    parts->addWidget(new AppIconButton(
        {.icon = new AppIcon({AppIcons::remove}), .onTap = [this, device] { deleteFixture(device); }}));
    rows.push_back({.id = device.id,
                    .title = device.name,
                    .subtitle = device.model,
                    .onTap = [this, device] { selectDevice(device); },
                    .selected = selected_ && selected_->id == device.id,
                    .trailing = trailing});
  }
  list_->setRows(rows);
}

void FixtureDevices::buildDeviceDetails() {
  if (!loaded_) return detailsArea_->showProgress();
  if (!selected_) return detailsArea_->showNothing();
  // The existing pane is reused, so a rebuild does not throw away its state. details_ turns null
  // by itself when the details area deletes the pane, and the next selection then makes a new one.
  if (details_) {
    details_->setDevice(*selected_);
    return;
  }
  details_ = new FixtureDeviceDetails(engine_, *selected_);
  detailsArea_->showDetails(details_, Qt::AlignTop);
}

}  // namespace glowmere
