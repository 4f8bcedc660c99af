/*
 * Shows the choice of audio input device and the channels of the current one. The constructor
 * draws the page without data and starts two independent engine reads, one for the list and one
 * for the current device; either may finish first. Each stores its result in devices_ or current_
 * and calls rebuild, which fills the drop-down and the channel rows from both fields. A change by
 * the user goes to the engine first and shows here only after the engine has accepted it.
 */
#include "pages/settings/audio.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/floating_container.h"
#include "pages/settings/channel_levels.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcAudio, "glowmere.settings.audio")

constexpr int kDropDownWidth = 250;

}  // namespace

Audio::Audio(AudioEngine engine, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      inputLabel_(new AppLabel({})),
      dropDown_(new AppDropDown<QString>({.items = {}, .onSelected = {}, .width = kDropDownWidth})),
      channels_(new ChannelLevels(
          engine.levels, [this](int channel, bool enabled) { setChannelEnabled(channel, enabled); })) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  auto* title = new QLabel(QStringLiteral("Audio"));
  title->setObjectName(QStringLiteral("title"));
  layout->addWidget(title);
  dropDown_->setObjectName(QStringLiteral("inputDevice"));
  auto* deviceRow = new QHBoxLayout;
  deviceRow->addWidget(inputLabel_);
  deviceRow->addWidget(dropDown_);
  deviceRow->addStretch(1);
  layout->addLayout(deviceRow);
  auto* heading = new QLabel(QStringLiteral("Channels"));
  heading->setObjectName(QStringLiteral("channelsHeading"));
  layout->addWidget(heading);
  layout->addWidget(channels_, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new FloatingContainer(column, {}), 0, Qt::AlignTop | Qt::AlignLeft);
  // Sets the caption and an empty drop-down before a reply is in; each of the two reads below
  // draws again once it succeeds.
  rebuild();
  loadDeviceList();
  refreshActiveDevice();
}

std::vector<engine::AudioConfig> Audio::audioDeviceList() const {
  std::vector<engine::AudioConfig> devices = devices_;
  // Listed ids 1 and 2 with a current id 3 give three entries, while a current id 2 adds none.
  // Before the first reply current_ is empty and nothing is added.
  if (current_ && std::none_of(devices.begin(), devices.end(), [this](const engine::AudioConfig& device) {
        return device.id == current_->id;
      })) {
    devices.push_back(*current_);
  }
  std::sort(devices.begin(), devices.end(), [](const engine::AudioConfig& a, const engine::AudioConfig& b) {
    // Case-sensitive order puts "Mic" before "line". The id settles equal names, so devices that
    // share a name keep a fixed order.
    if (const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive); byName != 0)
      return byName < 0;
    return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
  });
  return devices;
}

QCoro::Task<> Audio::loadDeviceList() {
  // The page may be destroyed while the engine answers. The guarded pointer is null then, and the
  // check after the await keeps the coroutine from touching members that are gone.
  QPointer<Audio> self(this);
  std::vector<engine::AudioConfig> devices;
  try {
    devices = co_await engine_.audio.qxrootApiAudioAudioDeviceList();
  } catch (const std::exception& failure) {
    qCWarning(lcAudio) << "Reading the audio input devices failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  devices_ = std::move(devices);
  rebuild();
}

QCoro::Task<> Audio::refreshActiveDevice() {
  QPointer<Audio> self(this);
  engine::AudioConfig device;
  try {
    device = co_await engine_.audio.qxrootApiAudioAudioDevice();
  } catch (const std::exception& failure) {
    // After a failed read current_ keeps its last value and the page is not redrawn.
    qCWarning(lcAudio) << "Reading the audio input device failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  current_ = std::move(device);
  rebuild();
}

// The current device counts as a choice too, also when the device list lacks it.
QCoro::Task<> Audio::setAudioDevice(QString id) {
  const std::vector<engine::AudioConfig> offered = audioDeviceList();
  const auto found = std::find_if(offered.begin(), offered.end(),
                                  [&id](const engine::AudioConfig& device) { return device.id == id; });
  // An id that is not on offer ends the call before the engine is asked.
  if (found == offered.end()) co_return;
  const engine::AudioConfig device = *found;
  QPointer<Audio> self(this);
  try {
    co_await engine_.audio.qxrootApiAudioSetAudioDevice(device);
  } catch (const std::exception& failure) {
    qCWarning(lcAudio) << "Choosing the audio input device failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  current_ = device;
  rebuild();
}

QCoro::Task<> Audio::setChannelEnabled(int channel, bool enabled) {
  QPointer<Audio> self(this);
  try {
    co_await engine_.audio.qxrootApiAudioSetChannelEnabled(static_cast<std::uint32_t>(channel), enabled);
  } catch (const std::exception& failure) {
    qCWarning(lcAudio) << "Switching an audio input channel failed:" << failure.what();
    co_return;
  }
  // The switch state is not changed here: the device is read again, so the rows show what the
  // engine now holds. A failed call returns above without this read.
  if (self) co_await refreshActiveDevice();
}

void Audio::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void Audio::rebuild() {
  inputLabel_->setParams({.text = AppLocalizations::of(*this).inputDevice()});
  std::vector<AppDropDownItem<QString>> items;
  for (const engine::AudioConfig& device : audioDeviceList()) {
    items.push_back({.label = device.name, .value = device.id});
  }
  dropDown_->setParams({.items = std::move(items),
                        .onSelected = [this](const QString& id) { setAudioDevice(id); },
                        .selected = current_ ? std::optional(current_->id) : std::nullopt,
                        .width = kDropDownWidth});
  channels_->setDevice(current_);
}

}  // namespace glowmere
