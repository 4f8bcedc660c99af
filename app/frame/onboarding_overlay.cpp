/*
 * Drives the tutorial card that floats over the pages. start() either offers to resume a stored
 * step or begins polling; refresh() reads the engine and hands the resulting step to setStep(),
 * which publishes it, stores it and calls rebuild(). rebuild() replaces the whole card from
 * content(), and placeCard() then puts it in a corner clear of the step's control, or asks through
 * roomChanged for a strip of its own. The setup buttons join the same path by calling setStep()
 * and then opening a page. finished_ is one-way: once finish() has set it, neither card nor
 * polling returns.
 */
#include "frame/onboarding_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "bridge/bridge_errors.h"
#include "frame/card_place.h"
#include "kit/l10n/app_localizations.h"
#include "kit/navigation/app_rail.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_tooltip.h"
#include "logging/logger.h"
#include "pages/scenes/edited_scene.h"

namespace glowmere {

namespace {

const QString kOnboardingLogger = QStringLiteral("glowmere.onboarding");

void warn(const QString& what, const std::exception& failure) {
  logging::Logger(kOnboardingLogger)
      .log(logging::log_levels::kWarning, what + QStringLiteral(": ") + engine::describeFailure(failure));
}

// A navigation nobody awaits; a refusing guard is an answer, a failure is logged.
QCoro::Task<> navigate(QPointer<QWidget> from, QString destination) {
  // The coroutine runs on after its caller has returned, so it holds its arguments by value and
  // the widget through a QPointer.
  if (!from) co_return;
  try {
    co_await AppRail::of(from).selectDestinationById(destination);
  } catch (const std::exception& failure) {
    warn(QStringLiteral("Opening the page of the tutorial step failed"), failure);
  }
}

}  // namespace

// What the card of the current state shows.
struct OnboardingOverlay::CardContent {
  struct Button {
    QString label;
    std::function<void()> onPressed;  // none: disabled
    AppButtonStyle style = AppButtonStyle::primary;
  };
  QString title;
  QString body;
  std::vector<Button> buttons;
};

OnboardingOverlay::OnboardingOverlay(OnboardingParams params, OnboardingEngine engine, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      engine_(std::move(engine)),
      follower_(this, [this] { placeCard(); }) {
  // An edit is followed up at once instead of at the next timer tick. refresh() drops the call by
  // itself while another poll is under way or the tutorial is not running.
  editedSceneSubscription_ = editedScene.listen([this](const std::optional<engine::Scene>&) {
    rebuild();
    refresh(this);
  });
  // start() comes before rebuild() because it may set pendingStep_, which decides whether the
  // first card is the resume question. Without a pending step there is no card until the first
  // successful poll sets the welcome step.
  start();
  rebuild();
}

void OnboardingOverlay::setStoredState(std::optional<bool> dismissed, std::optional<QString> stage) {
  const bool dismissedChanged = dismissed != params_.dismissed;
  params_.dismissed = dismissed;
  params_.stage = std::move(stage);
  // A new stage alone must not redraw anything: it may simply be the step this widget has just
  // stored, handed back by the root.
  if (!dismissedChanged) return;
  start();
  rebuild();
}

std::optional<OnboardingStep> OnboardingOverlay::savedStep() const {
  if (!params_.stage) return std::nullopt;
  return onboardingStepFromName(*params_.stage);
}

void OnboardingOverlay::start() {
  // Comparing the optional with false stops the tutorial in two cases: when it was dismissed
  // (true) and while the stored state is still unread (none).
  if (finished_ || params_.dismissed != false) {
    pollTimer_.reset();
    return;
  }
  // The stored step is looked at once only, on the first start. If the dismissed flag later goes
  // to true and back to false, polling resumes without asking the question again.
  if (!started_) {
    started_ = true;
    pendingStep_ = savedStep();
    // The card asks whether to resume; nothing is polled until the answer.
    if (pendingStep_) return;
  }
  // An existing timer means that polling already runs; a second start must not begin another chain
  // of polls.
  if (!pendingStep_ && !pollTimer_) {
    pollTimer_ = engine_.timers();
    schedulePoll();
    refresh(this);
  }
}

void OnboardingOverlay::schedulePoll() {
  // The timer fires once, so the callback arms it again before polling. A poll that fails or takes
  // longer than the interval therefore does not break the chain; ticks that arrive meanwhile are
  // turned away by refreshing_.
  pollTimer_->start(kPollInterval, [this] {
    schedulePoll();
    refresh(this);
  });
}

QCoro::Task<> OnboardingOverlay::refresh(QPointer<OnboardingOverlay> self) {
  if (!self || self->refreshing_ || self->finished_ || self->pendingStep_ ||
      self->params_.dismissed != false) {
    co_return;
  }
  // From here each way out with the widget still alive has to clear the flag again, or no later
  // poll would get past the check above.
  self->refreshing_ = true;
  const OnboardingEngine engine = self->engine_;
  std::optional<engine::Scene> scene;
  bool hasDevices = false;
  bool hasFixtures = false;
  bool hasAudio = false;
  bool hasScenes = false;
  std::optional<std::int64_t> activeId;
  try {
    // A tutorial gone meanwhile reads no further.
    hasDevices = !(co_await engine.devices.qxrootApiFixtureDeviceFixtureDeviceAll()).empty();
    if (!self) co_return;
    hasFixtures = !(co_await engine.fixtures.qxrootApiFixtureFixtureAll()).empty();
    if (!self) co_return;
    std::vector<engine::SceneItem> items = co_await engine.scenes.qxrootApiSceneSceneList();
    if (!self) co_return;
    hasScenes = !items.empty();
    hasAudio = !(co_await engine.audio.qxrootApiAudioAudioDevice()).id.isEmpty();
    if (!self) co_return;
    // Stays none when no scene is active, and none compares unequal to any scene id below.
    activeId = co_await engine.scenes.qxrootApiSceneSceneActiveSceneId();
    if (!self) co_return;
    scene = co_await loadFollowedScene(self, std::move(items));
  } catch (const std::exception& failure) {
    // The step and the three flags keep their last values after a failure, and the next tick tries
    // again.
    if (self) self->refreshing_ = false;
    warn(QStringLiteral("The tutorial's poll failed"), failure);
    co_return;
  }
  if (!self) co_return;
  self->refreshing_ = false;
  // Closed while the poll was under way: the tutorial has no step any more.
  if (self->finished_) co_return;

  const bool sceneHasFixtures = scene && !scene->fixtures().empty();
  const bool sceneHasMixes = scene && !scene->effectMixes().empty();
  const bool sceneActive = scene && activeId == scene->id();
  // The first successful poll finds no current step and so opens the tutorial at welcome.
  OnboardingStep step = self->currentStep_.value_or(OnboardingStep::welcome);
  // A poll moves at most one case further. From the scene step, a scene that already has fixtures
  // skips addSceneFixture and goes to effectMix; if it also has mixes, the next poll moves on to
  // activateScene. The steps under default change only through the card's buttons.
  switch (step) {
    case OnboardingStep::scene:
      if (hasScenes) step = sceneHasFixtures ? OnboardingStep::effectMix : OnboardingStep::addSceneFixture;
      break;
    case OnboardingStep::addSceneFixture:
      if (sceneHasFixtures) step = OnboardingStep::effectMix;
      break;
    case OnboardingStep::effectMix:
      if (sceneHasMixes) step = OnboardingStep::activateScene;
      break;
    case OnboardingStep::activateScene:
      if (sceneActive) step = OnboardingStep::enjoy;
      break;
    default:
      break;
  }
  self->setStep(step);
  // These flags choose the body texts and button labels of the setup steps and whether the fixture
  // step's button is enabled. setStep() may just have built a card from the old values, so a
  // change builds it again; without a change the card is left alone rather than replaced every
  // second.
  if (hasDevices != self->hasDevices_ || hasFixtures != self->hasFixtures_ || hasAudio != self->hasAudio_) {
    self->hasDevices_ = hasDevices;
    self->hasFixtures_ = hasFixtures;
    self->hasAudio_ = hasAudio;
    self->rebuild();
  }
}

QCoro::Task<std::optional<engine::Scene>> OnboardingOverlay::loadFollowedScene(
    QPointer<OnboardingOverlay> self, std::vector<engine::SceneItem> items) {
  // This refers to the notifier's own value, which may change during a wait, so it is used only
  // before the co_await at the end.
  const std::optional<engine::Scene>& edited = editedScene.value();
  std::optional<std::int64_t> id = edited ? std::optional(edited->id()) : self->followedSceneId_;
  const auto listed = [&items](std::int64_t candidate) {
    return std::any_of(items.begin(), items.end(),
                       [candidate](const auto& item) { return item.id == candidate; });
  };
  // The edited scene comes first, then the one followed so far, provided the engine still lists
  // it; otherwise the highest id is taken. Following 4 with 4 and 7 listed stays at 4; once 4 is
  // gone and 2, 7 and 5 are listed, it becomes 7.
  if (!id || !listed(*id)) {
    id.reset();
    for (const engine::SceneItem& item : items) {
      if (!id || item.id > *id) id = item.id;
    }
  }
  // Remembered so that a scene added later does not take over the tutorial while this one exists.
  self->followedSceneId_ = id;
  if (!id) co_return std::nullopt;
  // The scene as edited, unsaved changes included.
  if (edited && edited->id() == *id) co_return edited;
  engine::SceneApi& scenes = self->engine_.scenes;
  co_return co_await scenes.qxrootApiSceneSceneRead(*id);
}

void OnboardingOverlay::setStep(std::optional<OnboardingStep> step) {
  // Published even when the step is unchanged; storing and rebuilding below happen only on a
  // change, since each completed poll of a running tutorial comes through here.
  currentOnboardingStep.setValue(step);
  if (step == currentStep_) return;
  if (step && params_.onSaveStage) params_.onSaveStage(onboardingStepName(*step));
  currentStep_ = step;
  // The next step has another control, so whether the card needs its own strip is decided afresh.
  roomMadeFor_.reset();
  rebuild();
}

void OnboardingOverlay::continueOnboarding() {
  if (!pendingStep_) return;
  const OnboardingStep step = *pendingStep_;
  // Cleared before anything else: while a step is pending, content() keeps showing the question
  // and both start() and refresh() hold back.
  pendingStep_.reset();
  rebuild();
  setStep(step);
  start();
  goToStepPage(step);
}

void OnboardingOverlay::goToStepPage(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::audio:
      openSettings(SettingsTab::audio);
      break;
    case OnboardingStep::fixtureDevice:
      openSettings(SettingsTab::devices);
      break;
    case OnboardingStep::fixture:
      openSettings(SettingsTab::fixtures);
      break;
    case OnboardingStep::scene:
    case OnboardingStep::addSceneFixture:
    case OnboardingStep::effectMix:
    case OnboardingStep::activateScene:
      openScenes();
      break;
    case OnboardingStep::welcome:
    case OnboardingStep::enjoy:
      break;
  }
}

void OnboardingOverlay::openSettings(SettingsTab tab) {
  // The tab is requested before the navigation begins, so the request is already in place when the
  // settings page opens. The ids used here and in openScenes() must match those Home gives its
  // rail items.
  settingsRequest.setValue(SettingsRequest{tab});
  navigate(this, QStringLiteral("settings"));
}

void OnboardingOverlay::openScenes() {
  navigate(this, QStringLiteral("scenes"));
}

void OnboardingOverlay::startAudioSetup() {
  setStep(OnboardingStep::audio);
  openSettings(SettingsTab::audio);
}

void OnboardingOverlay::startFixtureDeviceSetup() {
  setStep(OnboardingStep::fixtureDevice);
  openSettings(SettingsTab::devices);
}

void OnboardingOverlay::startFixtureSetup() {
  setStep(OnboardingStep::fixture);
  openSettings(SettingsTab::fixtures);
}

void OnboardingOverlay::startSceneSetup() {
  setStep(OnboardingStep::scene);
  openScenes();
}

void OnboardingOverlay::finish() {
  if (finished_) return;
  finished_ = true;
  pollTimer_.reset();
  pendingStep_.reset();
  // Needed besides the rebuild in setStep(): when the resume question is closed there is no
  // current step yet, so setStep() with none returns early and would leave the card standing.
  rebuild();
  // Clears the published step. None is never handed to onSaveStage, so the last stored stage stays
  // as it was.
  setStep(std::nullopt);
  if (params_.onDismiss) params_.onDismiss();
}

OnboardingOverlay::CardContent OnboardingOverlay::content() {
  const AppLocalizations& l10n = AppLocalizations::of(*this);
  if (pendingStep_) {
    return {l10n.continueTutorialTitle(),
            l10n.continueTutorialQuestion(),
            {{l10n.dismiss(), [this] { finish(); }, AppButtonStyle::secondary},
             {l10n.continueLabel(), [this] { continueOnboarding(); }}}};
  }
  // Relies on rebuild() asking for content only when a step is pending or current.
  switch (*currentStep_) {
    case OnboardingStep::welcome:
      return {l10n.welcomeTitle(), l10n.welcomeBody(), {{l10n.next(), [this] { startAudioSetup(); }}}};
    case OnboardingStep::audio:
      return {l10n.configureAudioTitle(),
              hasAudio_ ? l10n.audioConfiguredBody() : l10n.configureAudioBody(),
              {{hasAudio_ ? l10n.next() : l10n.skip(), [this] { startFixtureDeviceSetup(); }}}};
    case OnboardingStep::fixtureDevice:
      return {l10n.addFixtureDeviceTitle(),
              hasDevices_ ? l10n.fixtureDeviceAddedBody() : l10n.addFixtureDeviceBody(),
              {{hasDevices_ ? l10n.next() : l10n.skip(), [this] { startFixtureSetup(); }}}};
    case OnboardingStep::fixture:
      // Unlike audio and devices, this step cannot be skipped: without a fixture the button has no
      // handler and is disabled.
      return {l10n.addFixtureTitle(),
              hasFixtures_ ? l10n.fixtureAddedBody() : l10n.addFixtureBody(),
              {{l10n.next(), hasFixtures_ ? std::function<void()>([this] { startSceneSetup(); }) : nullptr}}};
    case OnboardingStep::scene:
      // The button of the scene steps stays disabled because refresh() moves them on once the
      // engine reports the work done.
      return {l10n.createSceneTitle(), l10n.createSceneBody(), {{l10n.finish(), nullptr}}};
    case OnboardingStep::addSceneFixture:
      return {l10n.addFixtureTitle(), l10n.addSceneFixtureBody(), {{l10n.finish(), nullptr}}};
    case OnboardingStep::effectMix:
      return {l10n.selectEffectMixTitle(), l10n.selectEffectMixBody(), {{l10n.finish(), nullptr}}};
    case OnboardingStep::activateScene:
      return {l10n.activateSceneTitle(), l10n.activateSceneBody(), {{l10n.finish(), nullptr}}};
    case OnboardingStep::enjoy:
      return {l10n.enjoyTitle(), l10n.enjoyBody(), {{l10n.finish(), [this] { finish(); }}}};
  }
  return {};
}

void OnboardingOverlay::rebuild() {
  // Later: a button of the old card may be the one whose press got here.
  if (card_) {
    card_->hide();
    card_->deleteLater();
  }
  // The old card lives until the event loop deletes it, so the pointers must let go of it now;
  // placeCard(), title() and buttons() go by them.
  card_ = nullptr;
  titleLabel_ = nullptr;
  bodyLabel_ = nullptr;
  closeButton_ = nullptr;
  const bool shown = params_.dismissed == false && !finished_ && (currentStep_ || pendingStep_);
  // Without a card the overlay lets every press through to the page below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  if (!shown) {
    clearMask();
    follower_.follow(std::nullopt);
    setRoom(0);
    return;
  }
  const CardContent shownContent = content();
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("onboardingCard"));
  card_->setFixedWidth(kCardWidth);
  card_->setAutoFillBackground(true);
  QPalette palette = card_->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::backgroundColorL1()));
  card_->setPalette(palette);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(16, 12, 12, 12);
  column->setSpacing(8);

  auto* titleRow = new QHBoxLayout;
  titleLabel_ = new QLabel(shownContent.title);
  titleLabel_->setWordWrap(true);
  QFont titleFont = titleLabel_->font();
  titleFont.setBold(true);
  titleLabel_->setFont(titleFont);
  titleRow->addWidget(titleLabel_, 1);
  closeButton_ = new AppIconButton(
      {.icon = new AppIcon({.icon = AppIcons::close, .size = 16}), .onTap = [this] { finish(); }});
  titleRow->addWidget(new AppTooltip(AppLocalizations::of(*this).close(), closeButton_), 0, Qt::AlignTop);
  column->addLayout(titleRow);

  bodyLabel_ = new QLabel(shownContent.body);
  bodyLabel_->setWordWrap(true);
  column->addWidget(bodyLabel_);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  for (const CardContent::Button& button : shownContent.buttons) {
    buttonRow->addWidget(new AppButton({button.label, button.onPressed, button.style}));
  }
  column->addLayout(buttonRow);
  // A child created under a parent that is already visible stays hidden until it is shown
  // explicitly.
  card_->show();
  // The follower is set first because placeCard() asks it for the control. The resume question
  // belongs to no control.
  follower_.follow(pendingStep_ ? std::nullopt : onboardingStepControl(*currentStep_));
  placeCard();
}

void OnboardingOverlay::placeCard() {
  if (!card_) return;
  card_->adjustSize();
  const QSize size = card_->size();
  // A card rebuilt shorter (its text changed once the engine answered) may float clear of the control.
  if (roomMadeFor_ != size) roomMadeFor_.reset();
  // In an overlay of 1000 by 700 with a card 200 high, the first corner tried is x = 1000 - 20 -
  // 340 = 640, y = 700 - 20 - 200 = 480. Once room has been made, the control is left out and the
  // card stays in that corner.
  std::optional<QRect> place =
      cardPlace(this->size(), size, kMargin, roomMadeFor_ ? std::nullopt : stepControlPlace());
  if (!place) {
    roomMadeFor_ = size;
    place = cardPlace(this->size(), size, kMargin, std::nullopt);
  }
  card_->move(place->topLeft());
  // Limits the overlay to the card, so that presses beside it reach the page below.
  setMask(QRegion(card_->geometry()));
  // A card 200 high asks for 200 + 2 * 20 = 240.
  setRoom(roomMadeFor_ ? size.height() + 2 * kMargin : 0);
}

// The step's control in this widget's coordinates, or none.
std::optional<QRect> OnboardingOverlay::stepControlPlace() const {
  const QWidget* control = follower_.control();
  if (control == nullptr) return std::nullopt;
  // The control is not a child of this overlay, so the position is mapped up to their common
  // window and down again.
  return QRect(mapFrom(window(), control->mapTo(window(), QPoint(0, 0))), control->size());
}

void OnboardingOverlay::setRoom(int height) {
  // The strip changes the page's layout, which can lead back to placeCard(); an unchanged height
  // must end that round here.
  if (height == room_) return;
  room_ = height;
  emit roomChanged(height);
}

QString OnboardingOverlay::title() const {
  return titleLabel_ ? titleLabel_->text() : QString();
}

QString OnboardingOverlay::body() const {
  return bodyLabel_ ? bodyLabel_->text() : QString();
}

std::vector<AppButton*> OnboardingOverlay::buttons() const {
  if (!card_) return {};
  const QList<AppButton*> found = card_->findChildren<AppButton*>();
  return {found.begin(), found.end()};
}

void OnboardingOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  roomMadeFor_.reset();
  placeCard();
  follower_.schedule();
}

void OnboardingOverlay::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The card's texts are fetched when it is built, so a new language needs a new card; the step
  // stays.
  if (event->type() == QEvent::LocaleChange) rebuild();
}

}  // namespace glowmere
