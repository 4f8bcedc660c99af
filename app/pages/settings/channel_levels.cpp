/*
 * Draws one row per channel of the device and feeds the meters from a stream of levels. setDevice
 * replaces all rows, while showLevels keeps the newest levels and passes them to the meters
 * present. The two may come in either order, because levels_ survives a rebuild and new meters
 * start from it.
 */
#include "pages/settings/channel_levels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editors/channel_meter.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_toggle.h"

namespace glowmere {

namespace {

constexpr int kIndexLabelWidth = 50;

}  // namespace

// The subscription is the last member, so the fields its callback uses are built before it and
// destroyed after it.
ChannelLevels::ChannelLevels(engine::AudioLevelsApi& levels, SwitchCallback onSwitch, QWidget* parent)
    : QWidget(parent),
      onSwitch_(std::move(onSwitch)),
      rows_(new QVBoxLayout(this)),
      subscription_(levels.qxrootApiAudioLevelsCreateLevelsStream().listen(
          QStringLiteral("glowmere.settings.channel_levels"),
          [this](engine::AudioLevels item) { showLevels(item); },
          // The level stream logs the items it skips under the name above and goes on.
          [](const std::exception_ptr&) {})) {
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setAlignment(Qt::AlignTop);
}

void ChannelLevels::setDevice(std::optional<engine::AudioConfig> device) {
  device_ = std::move(device);
  buildRows();
}

void ChannelLevels::showLevels(const engine::AudioLevels& levels) {
  levels_ = levels.levels;
  for (std::size_t i = 0; i < meters_.size(); ++i) meters_[i]->setLevel(meterLevel(levels_, i));
}

// With levels for channels 0 and 1 only, channel 2 gives 0.0; before the first stream item the
// vector is empty and each channel does.
double ChannelLevels::meterLevel(const std::vector<float>& levels, std::size_t channel) {
  return channel < levels.size() ? engine::levelMeterPercent(levels[channel]) : 0.0;
}

void ChannelLevels::buildRows() {
  // A switch may be what asked for the new rows, so the old rows leave at once and go later.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    item->widget()->setParent(nullptr);
    item->widget()->deleteLater();
    delete item;
  }
  // These pointers belong to the rows just removed; left in place, showLevels would write to
  // deleted meters.
  meters_.clear();
  if (!device_) return;
  for (std::size_t i = 0; i < device_->channels.size(); ++i) {
    const engine::Channel& channel = device_->channels[i];
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = static_cast<int>(i);
    layout->addWidget(new AppToggle(
        {.value = channel.enabled, .onChanged = [this, index](bool enabled) { onSwitch_(index, enabled); }}));
    QLabel* name = plainLabel(QString::number(index) + QStringLiteral(": ") + channel.name);
    name->setFixedWidth(kIndexLabelWidth);
    layout->addWidget(name);
    auto* meter = new ChannelMeter(meterLevel(levels_, i));
    layout->addWidget(meter);
    layout->addStretch(1);
    // Rows are added in channel order, so meters_[i] shows channel i, which showLevels relies on.
    meters_.push_back(meter);
    rows_->addWidget(row);
  }
}

}  // namespace glowmere
