/*
 * Shows one device with its facts, a knob for its maximum brightness and its health warnings, and
 * writes the knob's value back after a delay. New device data comes in through setDevice() or from
 * refreshDeviceConfig(), and replaceDevice() decides whether a waiting knob change is kept or
 * written first. showDevice() then takes over the device with a new knob, while build() only
 * renews the texts and warnings around it. savePending_ marks a change not yet handed to the
 * engine; the destructor writes such a change too.
 */
#include "pages/fixture_devices/fixture_device_details.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "bridge/api/fixture_discovery.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_card.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_knob.h"
#include "kit/widgets/app_label.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcDetails, "glowmere.settings.devices.details")

constexpr QRgb kDetailsWarningColor = 0xFFFF9800;
constexpr int kMetadataLabelWidth = 80;

// Written apart from the pane: a write started as the pane goes away still completes.
QCoro::Task<> writeMaxBrightness(engine::FixtureDeviceApi& devices, engine::FixtureDevice device,
                                 double value) {
  // The device came in by value, so the coroutine has its own copy once the pane is gone; the API
  // is a reference and must outlive the write. The failure is logged here because the caller drops
  // the task.
  try {
    co_await devices.qxrootApiFixtureDeviceFixtureDeviceSetMaxBrightness(device, value);
  } catch (const std::exception& failure) {
    qCWarning(lcDetails) << "Storing the maximum brightness of" << device.id << "failed:" << failure.what();
  }
}

// Health warnings come from the device: shown as plain text, never as markup.
QLabel* wrappingText() {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString maxBrightnessText(double value) {
  // Rounds instead of cutting off: 0.29 * 100 comes out just below 29 in a double, which would
  // otherwise read as 28%.
  return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

FixtureDeviceDetails::FixtureDeviceDetails(FixtureDevicesEngine engine, engine::FixtureDevice device,
                                           QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), saveTimer_(engine_.timers()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget;
  column->setMaximumWidth(kMaxWidth);
  // Never shorter than its cards need: in a short window the page scrolls instead of cutting them.
  column->setSizePolicy(column->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildDeviceCard());
  layout->addWidget(buildSettings());
  warnings_ = new QWidget;
  new QVBoxLayout(warnings_);
  warnings_->layout()->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(warnings_);
  outer->addWidget(column, 0, Qt::AlignTop | Qt::AlignLeft);
  outer->addStretch(1);
  // given_ is the last device passed in from outside, while device_ is the one shown, which a
  // refresh can change.
  given_ = device;
  showDevice(device);
}

FixtureDeviceDetails::~FixtureDeviceDetails() {
  // A change still waiting would be lost with the timer, so its write is started now.
  writePendingChange();
}

QWidget* FixtureDeviceDetails::buildDeviceCard() {
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  // The rows are made once without text; build() fills them by index, so its table must have the
  // same four entries.
  for (int row = 0; row < 4; ++row) {
    auto* line = new QHBoxLayout;
    labels_[row] = new AppLabel({});
    labels_[row]->setFixedWidth(kMetadataLabelWidth);
    values_[row] = new QLabel;
    // The model and the address come from the device.
    values_[row]->setTextFormat(Qt::PlainText);
    values_[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    values_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(labels_[row]);
    line->addWidget(values_[row], 1);
    rows->addLayout(line);
  }
  refreshButton_ = new AppButton(
      {QStringLiteral("Refresh Device"), [this] { refreshDeviceConfig(); }, AppButtonStyle::secondary});
  rows->addWidget(refreshButton_, 0, Qt::AlignRight);
  return new AppCard(body, AppCardVariant::elevated);
}

QWidget* FixtureDeviceDetails::buildSettings() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  maxBrightnessLabel_ = new AppLabel({});
  row->addWidget(maxBrightnessLabel_);
  row->addStretch(1);
  knobBox_ = new QWidget;
  knobBox_->setFixedWidth(30);
  // A layout constructed with a widget as its parent installs itself there, and showDevice() finds
  // it again through layout(). The box holds the knob's place in the row while knobs are replaced.
  new QVBoxLayout(knobBox_);
  knobBox_->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(knobBox_);
  return new AppCard(body, AppCardVariant::elevated);
}

void FixtureDeviceDetails::setDevice(const engine::FixtureDevice& device) {
  // Compared with given_, not device_: passing in the same older copy again after a refresh must
  // not undo what the refresh brought.
  if (device == given_) return;
  given_ = device;
  replaceDevice(device);
}

void FixtureDeviceDetails::replaceDevice(const engine::FixtureDevice& device) {
  if (savePending_ && device.id == device_.id) {
    // The same device read again while a change waits: the change stays and is still written.
    device_ = device;
    // Only the texts are renewed, so the knob and maxBrightness_ keep the waiting value. If the
    // knob was turned to 0.6 and the device is read again with 0.8, the knob stays at 0.6 and 0.6
    // is written.
    build();
    return;
  }
  // Has to come before showDevice(), which overwrites both device_ and maxBrightness_, the two
  // values the write is made from.
  writePendingChange();
  showDevice(device);
}

void FixtureDeviceDetails::showDevice(const engine::FixtureDevice& device) {
  device_ = device;
  maxBrightness_ = device.maxBrightness;
  // A knob keeps its own value, so a value read from the engine takes a knob of its own.
  delete knob_;
  knob_ = new AppKnob({.value = maxBrightness_,
                       .min = 0,
                       .max = 1,
                       .onChanged = [this](double value) { setMaxBrightness(value); },
                       .coarseStep = 0.1,
                       .fineStep = 0.01,
                       .caption = std::nullopt,
                       .formatValue = maxBrightnessText});
  knobBox_->layout()->addWidget(knob_);
  knob_->show();
  build();
}

void FixtureDeviceDetails::build() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  QString address;
  // If the address can't be read, its row stays empty and the others are still filled.
  try {
    address = engine_.devices.qxrootApiFixtureDeviceFixtureDeviceNetworkAddress(device_).ipAddress;
  } catch (const std::exception& failure) {
    qCWarning(lcDetails) << "Reading the network address of" << device_.id << "failed:" << failure.what();
  }
  const std::pair<QString, QString> metadata[4] = {
      {texts.modelLabel(), device_.model},
      {texts.lightNoun(2), QString::number(device_.lightCount)},
      {texts.fpsLabel(), QString::number(device_.fps)},
      {QStringLiteral("IP Address"), address},
  };
  for (int row = 0; row < 4; ++row) {
    labels_[row]->setText(metadata[row].first);
    values_[row]->setText(metadata[row].second);
  }
  buildMaxBrightness();
  buildHealthWarnings();
}

void FixtureDeviceDetails::buildMaxBrightness() {
  maxBrightnessLabel_->setText(AppLocalizations::of(*this).maxBrightnessLabel());
}

void FixtureDeviceDetails::buildHealthWarnings() {
  QLayout* rows = warnings_->layout();
  // takeAt() hands over the layout item, and the item does not own its widget, so both are
  // deleted.
  while (QLayoutItem* item = rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The old rows are already gone here, so a device that no longer has warnings ends with an empty
  // list.
  if (device_.health.kind() != engine::FixtureHealth::Kind::warning) return;
  for (const QString& warning : device_.health.warnings()) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new AppIcon({AppIcons::warning, 20, QColor::fromRgba(kDetailsWarningColor)}), 0,
                    Qt::AlignTop);
    QLabel* text = wrappingText();
    text->setText(warning);
    line->addWidget(text, 1);
    rows->addWidget(row);
    row->show();
  }
}

void FixtureDeviceDetails::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The constructor creates the knob after the labels and the warnings area, so a knob means that
  // build() has all it writes to.
  if (event->type() == QEvent::LocaleChange && knob_) build();
}

void FixtureDeviceDetails::setMaxBrightness(double value) {
  maxBrightness_ = value;
  savePending_ = true;
  // The lambda carries no value: saveMaxBrightness() reads maxBrightness_ when it runs and so
  // writes the latest one.
  saveTimer_->start(kSaveDelay, [this] { saveMaxBrightness(); });
}

void FixtureDeviceDetails::saveMaxBrightness() {
  // Cleared before the write starts, so a turn of the knob during the write sets it again and gets
  // a write of its own.
  savePending_ = false;
  writeMaxBrightness(engine_.devices, device_, maxBrightness_);
}

void FixtureDeviceDetails::writePendingChange() {
  if (!savePending_) return;
  // Without this the timer would write the same change a second time.
  saveTimer_->stop();
  saveMaxBrightness();
}

QCoro::Task<> FixtureDeviceDetails::refreshDeviceConfig() {
  QPointer<FixtureDeviceDetails> self(this);
  engine::FixtureDeviceApi& devices = engine_.devices;
  // A copy, since device_ may change or go away with the pane while the refresh is under way, and
  // the log entry still needs the id.
  const engine::FixtureDevice asked = device_;
  std::optional<engine::FixtureDevice> refreshed;
  try {
    refreshed = co_await devices.qxrootApiFixtureDeviceFixtureDeviceRefreshConfig(asked);
  } catch (const std::exception& failure) {
    qCWarning(lcDetails) << "Refreshing device" << asked.id << "failed:" << failure.what();
    co_return;
  }
  if (!self || !refreshed) co_return;
  // Goes through replaceDevice(), so a knob change still waiting on this device is kept, and
  // given_ stays as it was passed in.
  self->replaceDevice(*refreshed);
}

}  // namespace glowmere
