/*
 * Runs a device search and a pairing queue and redraws the dialog from a stage variable. Search
 * results and the stored devices arrive independently, and each arrival updates the list and works
 * out again whether Add is available. Pressing Add moves the ticked items into queue_, which the
 * addFixtureDevices() coroutine empties from the back, one pairing and one store at a time. A
 * failed pairing or store shows the error stage and ends that coroutine; skip and retry start a
 * new one on what is left of the queue. build() replaces the whole content, so pointers to a
 * stage's widgets hold only until its next call.
 */
#include "pages/fixture_devices/add_fixture_devices_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "bridge/bridge_errors.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_buttons.h"
#include "pages/fixture_devices/scrolling_list.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcDiscovery, "glowmere.settings.devices.discovery")

const QString kDiscoveryListener = QStringLiteral("glowmere.settings.devices.discovery");

// What a pairing that returned neither a device nor an error shows.
const QString kNoDeviceReturned = QStringLiteral("no device returned");

// The engine's own message where there is one.
QString failureText(const std::exception& failure) {
  if (const auto* bridge = dynamic_cast<const engine::BridgeException*>(&failure)) return bridge->message();
  return QString::fromUtf8(failure.what());
}

// The type behind an exception_ptr can only be reached by rethrowing it, so it is thrown and
// caught here and passed to the overload above. The pointer must not be null, as
// std::rethrow_exception() requires one that is set.
QString failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return failureText(error);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Started apart from the dialog: it runs on after the dialog is gone.
QCoro::Task<> stopDiscovery(engine::FixtureDiscoveryApi& discovery) {
  // The callers drop the returned task, so a failure has to end here as a log entry.
  try {
    co_await discovery.qxrootApiFixtureDiscoveryStopDiscovery();
  } catch (const std::exception& failure) {
    qCWarning(lcDiscovery) << "Stopping the discovery failed:" << failure.what();
  }
}

// Device names and the engine's errors among them: plain text.
QLabel* centredText(const QString& text) {
  QLabel* label = plainLabel(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

AddFixtureDevicesDialog::AddFixtureDevicesDialog(FixtureDevicesEngine engine, std::function<void()> onAdded,
                                                 QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), onAdded_(std::move(onAdded)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  title_ = new QLabel;
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  column->addWidget(title_);
  body_ = new QVBoxLayout;
  column->addLayout(body_, 1);
  // The first build comes before the reads and the search are started, so a result that arrives at
  // once finds a list to go into.
  build();

  refreshDevices();
  startFixtureDiscovery();
  // After kDiscoveryTime the search is stopped and an empty list no longer says that it is
  // searching. The subscription itself stays until the destructor, so a result that still comes in
  // is taken like the others.
  stopTimer_ = engine_.timers();
  stopTimer_->start(kDiscoveryTime, [this] {
    stopDiscovery(engine_.discovery);
    searching_ = false;
    showEmptyReason();
  });
}

AddFixtureDevicesDialog::~AddFixtureDevicesDialog() {
  // This runs also when the timer has already stopped the search, so the engine can get the stop
  // twice. The coroutine holds the API by reference, which means that object has to outlive the
  // dialog.
  stopDiscovery(engine_.discovery);
  // The listener's handlers hold this, so the subscription ends before the members they use are
  // destroyed.
  discoverySubscription_.reset();
}

// Reads the stored devices so that newFixtures() can leave them out. Until the read has succeeded,
// knownDevicesLoaded_ keeps Add off: a device that is already stored could otherwise be chosen
// just because the stored ones were not known yet. A failed read is logged and Add stays off.
QCoro::Task<> AddFixtureDevicesDialog::refreshDevices() {
  QPointer<AddFixtureDevicesDialog> self(this);
  std::vector<engine::FixtureDevice> devices;
  try {
    devices = co_await engine_.devices.qxrootApiFixtureDeviceFixtureDeviceAll();
  } catch (const std::exception& failure) {
    qCWarning(lcDiscovery) << "Reading the stored devices failed:" << failure.what();
    co_return;
  }
  if (!self) co_return;
  knownDevices_ = std::move(devices);
  knownDevicesLoaded_ = true;
  buildFixtureList();
  updateButtonState();
}

// An error can come in two ways: thrown by the call that starts the search, or later through the
// listener's second handler. Both end in onDiscoveryError(), so they are shown alike.
void AddFixtureDevicesDialog::startFixtureDiscovery() {
  try {
    discoverySubscription_.emplace(engine_.discovery.qxrootApiFixtureDiscoveryStartDiscovery().listen(
        kDiscoveryListener, [this](engine::FixtureResult result) { onResult(std::move(result)); },
        [this](const std::exception_ptr& error) { onDiscoveryError(error); }));
  } catch (const std::exception&) {
    onDiscoveryError(std::current_exception());
  }
}

void AddFixtureDevicesDialog::onResult(engine::FixtureResult result) {
  const auto known = std::find_if(discovered_.begin(), discovered_.end(),
                                  [&result](const auto& item) { return item->result.id == result.id; });
  // A repeated result goes into the existing item instead of a new one, because the checkbox
  // handlers, queue_ and failedItem_ share that object and so see the newer data too.
  if (known == discovered_.end()) {
    discovered_.push_back(std::make_shared<FixtureDeviceItem>(FixtureDeviceItem{true, std::move(result)}));
  } else {
    (*known)->result = std::move(result);
  }
  buildFixtureList();
  updateButtonState();
}

void AddFixtureDevicesDialog::onDiscoveryError(const std::exception_ptr& error) {
  const QString text = failureText(error);
  qCWarning(lcDiscovery) << "The discovery failed:" << text;
  // While devices are being added the run owns the screen; the error is only logged then.
  if (stage_ != Stage::selectFixtures) return;
  // The null item marks a failure that belongs to no device; errorText() and retryAddingFixture()
  // test for it.
  fail(nullptr, Failure{std::nullopt, text});
}

// Compares by id and returns shared pointers, so a tick set on a returned item is seen in
// discovered_ as well. While the stored devices have not been read it returns everything
// discovered.
std::vector<std::shared_ptr<FixtureDeviceItem>> AddFixtureDevicesDialog::newFixtures() const {
  std::vector<std::shared_ptr<FixtureDeviceItem>> fresh;
  for (const auto& item : discovered_) {
    const bool stored =
        std::any_of(knownDevices_.begin(), knownDevices_.end(),
                    [&item](const engine::FixtureDevice& device) { return device.id == item->result.id; });
    if (!stored) fresh.push_back(item);
  }
  return fresh;
}

// Replaces the button row only when the answer changes: with three devices ticked, unticking one
// leaves the row alone, and unticking the last one swaps it. The flag is updated in the other
// stages too, where there is no row, so that the next buildControls() starts from the right value.
void AddFixtureDevicesDialog::updateButtonState() {
  const auto fresh = newFixtures();
  const bool enabled = knownDevicesLoaded_ && std::any_of(fresh.begin(), fresh.end(),
                                                          [](const auto& item) { return item->selected; });
  if (enabled == addEnabled_) return;
  addEnabled_ = enabled;
  if (stage_ != Stage::selectFixtures || !controls_) return;
  QWidget* next = buildControls();
  // replaceWidget() hands back the layout item of the old row, which is now ours to delete.
  // Deleting the item leaves the row widget itself alive.
  delete content_->layout()->replaceWidget(controls_, next);
  // The old row may hold the button whose press led here: it goes once the press is over.
  controls_->hide();
  controls_->deleteLater();
  controls_ = next;
  // Shown now, so Enter reaches the new row at once.
  controls_->show();
}

void AddFixtureDevicesDialog::startAddingFixtures() {
  // A press that comes in after the run has begun must not replace queue_ under the running
  // coroutine.
  if (stage_ != Stage::selectFixtures) return;
  std::vector<std::shared_ptr<FixtureDeviceItem>> chosen;
  for (const auto& item : newFixtures()) {
    if (item->selected) chosen.push_back(item);
  }
  queue_ = std::move(chosen);
  // total_ keeps the starting size while queue_ shrinks. Add has a handler only with at least one
  // new device ticked, so a total_ of 0 means that no run has begun; skip and retry rely on this.
  total_ = static_cast<qint64>(queue_.size());
  setStage(Stage::addingFixtures);
  addFixtureDevices();
}

// Pairs and stores the queued items until the queue is empty or one of them fails. On a failure it
// shows the error stage and returns, so by the time a button there is pressed this run is over and
// another can be started on the same queue.
QCoro::Task<> AddFixtureDevicesDialog::addFixtureDevices() {
  QPointer<AddFixtureDevicesDialog> self(this);
  // Held here: a pairing under way when the dialog closes still completes and stores its device.
  engine::FixtureDiscoveryApi& discovery = engine_.discovery;
  engine::FixtureDeviceApi& devices = engine_.devices;
  // self is tested first, because queue_ and stage_ are gone with the dialog.
  while (self && !queue_.empty() && stage_ == Stage::addingFixtures) {
    const std::shared_ptr<FixtureDeviceItem> item = queue_.back();
    queue_.pop_back();
    // Built after the item is popped, so that the progress text counts the item now being paired.
    build();
    // A newer result for the item may arrive while it is being paired.
    const engine::FixtureResult result = item->result;
    engine::PairingResult paired;
    try {
      paired = co_await discovery.qxrootApiFixtureDiscoveryFixtureResultPair(result);
    } catch (const std::exception& failure) {
      if (self) fail(item, Failure{std::nullopt, failureText(failure)});
      co_return;
    }
    // A pairing can return without throwing and still bring no device. Its own error is then
    // shown, or the fixed text if it gave none.
    if (!paired.device) {
      if (self) {
        fail(item, paired.error ? Failure{paired.error, {}} : Failure{std::nullopt, kNoDeviceReturned});
      }
      co_return;
    }
    try {
      co_await devices.qxrootApiFixtureDeviceFixtureDeviceAdd(*paired.device);
    } catch (const std::exception& failure) {
      if (self) fail(item, Failure{std::nullopt, failureText(failure)});
      co_return;
    }
    if (!self) co_return;
    // Counted only when the device is both paired and stored, so the summary leaves out one that
    // failed at either step.
    ++added_;
    build();
  }
  // The loop also ends when the dialog is gone or the stage has changed, so the conditions are
  // tested again. Skipping the last device leads here with an empty queue and goes straight to the
  // summary.
  if (self && queue_.empty() && stage_ == Stage::addingFixtures) setStage(Stage::finished);
}

void AddFixtureDevicesDialog::fail(std::shared_ptr<FixtureDeviceItem> item, Failure failure) {
  failure_ = std::move(failure);
  failedItem_ = std::move(item);
  // Comes after the two assignments, since setStage() builds the error screen from them at once.
  setStage(Stage::showError);
}

// The failed item was popped before its pairing and is not put back here, so the run goes on with
// the rest of the queue.
void AddFixtureDevicesDialog::skipAddingFixture() {
  failure_.reset();
  failedItem_.reset();
  // A discovery failure before any device was chosen goes back to the choice.
  if (total_ == 0) {
    setStage(Stage::selectFixtures);
    return;
  }
  setStage(Stage::addingFixtures);
  addFixtureDevices();
}

void AddFixtureDevicesDialog::retryAddingFixture() {
  // Without a failed item the failure came from the discovery and there is nothing to pair again;
  // before a run has begun, going on then does the same as skipping.
  if (!failedItem_) {
    if (total_ == 0) skipAddingFixture();
    return;
  }
  // The back is the end the next item is taken from, so this one is tried again at once and the
  // progress repeats its number. With total_ 3 and 2 left after the failure, the push makes 3, the
  // next pop makes 2, and the text shows 1 again.
  queue_.push_back(failedItem_);
  failure_.reset();
  failedItem_.reset();
  setStage(Stage::addingFixtures);
  addFixtureDevices();
}

void AddFixtureDevicesDialog::setStage(Stage stage) {
  stage_ = stage;
  build();
}

void AddFixtureDevicesDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // title_ is null until the constructor has made it, and build() writes to it. A language change
  // before that is covered by the constructor's own build().
  if (event->type() == QEvent::LocaleChange && title_) build();
}

void AddFixtureDevicesDialog::build() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  title_->setText(texts.add() + QLatin1Char(' ') + texts.fixture(2));
  if (content_) {
    // The old content may hold the button whose press led here: it goes once the press is over.
    body_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  // The old widgets live on until the event loop deletes them but must not be used any more. Null
  // pointers make buildFixtureList(), showEmptyReason() and updateButtonState() return early in
  // stages without a list, and the cleared hash makes the choice stage create new boxes.
  fixtureList_ = nullptr;
  emptyReason_ = nullptr;
  checkboxes_.clear();
  controls_ = nullptr;
  progress_ = nullptr;
  switch (stage_) {
    case Stage::selectFixtures:
      content_ = buildSelectFixtures();
      break;
    case Stage::addingFixtures:
      content_ = buildAddingFixtures();
      break;
    case Stage::showError:
      content_ = buildErrorMessage();
      break;
    case Stage::finished:
      content_ = buildFinished();
      break;
  }
  body_->addWidget(content_);
  content_->show();
  // The focus can leave with the old content (the adding stage has nothing to focus); keep it inside
  // the dialog so Enter still reaches the stage's default button.
  const QWidget* focus = window()->focusWidget();
  if (focus == nullptr || !focus->isVisible() || !isAncestorOf(focus)) setFocus();
}

QWidget* AddFixtureDevicesDialog::buildSelectFixtures() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* list = new QWidget;
  fixtureList_ = new QVBoxLayout(list);
  fixtureList_->setContentsMargins(0, 0, 0, 0);
  emptyReason_ = centredText({});
  fixtureList_->addWidget(emptyReason_);
  fixtureList_->addStretch(1);
  column->addWidget(scrollingList(list), 1);
  controls_ = buildControls();
  column->addWidget(controls_);
  buildFixtureList();
  return content;
}

// Updates the list in place. Boxes of devices still on it are moved from checkboxes_ to kept, new
// devices get a box, and what is left in checkboxes_ is deleted. With boxes A and B and the new
// list B, C, it keeps B, creates C and deletes A.
void AddFixtureDevicesDialog::buildFixtureList() {
  if (!fixtureList_) return;
  const auto fresh = newFixtures();
  QHash<QString, AppCheckbox*> kept;
  for (const auto& item : fresh) {
    const FixtureDeviceItem& shown = *item;
    AppListTileText::Params text{shown.result.address.name, engine::displayName(shown.result.type)};
    auto onChanged = [this, item](bool value) {
      item->selected = value;
      updateButtonState();
    };
    if (AppCheckbox* box = checkboxes_.take(shown.result.id)) {
      // The box keeps the text widget it already has: its text is changed, and the same pointer is
      // passed back in the new parameters.
      box->findChild<AppListTileText*>()->setParams(text);
      box->setParams(
          {shown.selected, CheckboxSize::regular, std::move(onChanged), box->findChild<AppListTileText*>()});
      kept.insert(shown.result.id, box);
      continue;
    }
    auto* box = new AppCheckbox(
        {shown.selected, CheckboxSize::regular, std::move(onChanged), new AppListTileText(text)});
    box->setObjectName(shown.result.id);
    // The last item is the stretch, so new boxes go just before it. With only the reason label and
    // the stretch the count is 2 and the first box lands at index 1, the next at 2, which keeps
    // the order first seen.
    fixtureList_->insertWidget(fixtureList_->count() - 1, box);
    box->show();
    kept.insert(shown.result.id, box);
  }
  // A device found stored once the stored devices are read leaves the list.
  for (AppCheckbox* gone : std::as_const(checkboxes_)) delete gone;
  checkboxes_ = std::move(kept);
  showEmptyReason();
}

void AddFixtureDevicesDialog::showEmptyReason() {
  if (!emptyReason_) return;
  const AppLocalizations& texts = AppLocalizations::of(*this);
  if (searching_) {
    emptyReason_->setText(texts.discoverySearching());
  } else if (discovered_.empty()) {
    emptyReason_->setText(texts.discoveryFoundNone());
  } else {
    emptyReason_->setText(texts.discoveryAllAdded());
  }
  // Reads checkboxes_, so buildFixtureList() calls this only after storing the new set there.
  emptyReason_->setVisible(checkboxes_.isEmpty());
}

QWidget* AddFixtureDevicesDialog::cancelButton() {
  return new AppButton({AppLocalizations::of(*this).cancelButtonLabel(),
                        [this] { AppDialog::closeWith(this); }, AppButtonStyle::secondary});
}

QWidget* AddFixtureDevicesDialog::buildControls() {
  // Stays empty while no new device is ticked or the stored devices are not known yet.
  std::function<void()> add;
  if (addEnabled_) add = [this] { startAddingFixtures(); };
  return new DialogButtons({cancelButton(), new AppButton({AppLocalizations::of(*this).add(), std::move(add),
                                                           AppButtonStyle::primary})});
}

QWidget* AddFixtureDevicesDialog::buildAddingFixtures() {
  // The queue no longer holds the item being paired. With 3 chosen, the first pop leaves 2, so
  // current is 3 - 2 = 1; at the last item the queue is empty and current is 3.
  const qint64 current = total_ - static_cast<qint64>(queue_.size());
  progress_ = centredText(AppLocalizations::of(*this).addingFixtureProgress(current, total_));
  return progress_;
}

QString AddFixtureDevicesDialog::errorText() const {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  // A discovery failure has no item, so the name is then empty.
  const QString name = failedItem_ ? failedItem_->result.address.name : QString();
  if (!failure_) return {};
  if (failure_->pairingError) {
    // One device type gets instructions for its pairing mode instead of an error message. The same
    // error from another type, and other pairing errors, go on to the general text below.
    if (failure_->pairingError->kind() == engine::PairingError::Kind::notInPairingMode && failedItem_ &&
        failedItem_->result.type == engine::FixtureType::nanoleaf) {
      return texts.pairingModeInstruction(name);
    }
    return texts.addingFixtureError(name, failure_->pairingError->toString());
  }
  return texts.addingFixtureError(name, failure_->text);
}

QWidget* AddFixtureDevicesDialog::buildErrorMessage() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(centredText(errorText()), 1);
  column->addWidget(buildContinueControls());
  return content;
}

QWidget* AddFixtureDevicesDialog::buildContinueControls() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  return new DialogButtons(
      {cancelButton(),
       new AppButton({texts.skip(), [this] { skipAddingFixture(); }, AppButtonStyle::primary}),
       new AppButton({texts.continueLabel(), [this] { retryAddingFixture(); }, AppButtonStyle::primary})});
}

QWidget* AddFixtureDevicesDialog::buildFinished() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(centredText(texts.fixturesAdded(added_)), 1);
  column->addWidget(new DialogButtons({new AppButton({texts.finish(),
                                                      [this] {
                                                        // The callback belongs to the dialog, so it is
                                                        // called before the dialog is closed. It is called
                                                        // even with added_ at 0, as when each device was
                                                        // skipped, while cancelling closes the dialog
                                                        // without it.
                                                        if (onAdded_) onAdded_();
                                                        AppDialog::closeWith(this);
                                                      },
                                                      AppButtonStyle::primary})}));
  return content;
}

AddFixtureDevicesDialog* showAddFixtureDevicesDialog(QWidget* parent, FixtureDevicesEngine engine,
                                                     std::function<void()> onAdded, int height, int width) {
  auto* dialog = new AddFixtureDevicesDialog(std::move(engine), std::move(onAdded));
  openAppDialog(parent, dialog, DialogOptions{.height = height, .width = width});
  return dialog;
}

}  // namespace glowmere
