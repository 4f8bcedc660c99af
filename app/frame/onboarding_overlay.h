#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/audio_api.h"
#include "bridge/api/fixture_api.h"
#include "bridge/api/fixture_device_api.h"
#include "bridge/api/scene.h"
#include "bridge/api/scene_api.h"
#include "frame/step_control_follower.h"
#include "kit/code_editor/code_editor_debounce.h"
#include "kit/data/value_notifier.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/settings_request.h"

class QLabel;

namespace glowmere {

class AppButton;
class AppIconButton;

// What the tutorial reads on every poll, and where its poll timer comes from (tests drive their own).
struct OnboardingEngine {
  using TimerFactory = std::function<std::unique_ptr<DebounceTimer>()>;
  engine::FixtureDeviceApi& devices;
  engine::FixtureApi& fixtures;
  engine::SceneApi& scenes;
  engine::AudioApi& audio;
  TimerFactory timers = [] { return std::make_unique<QtDebounceTimer>(); };
};

// The stored tutorial state as the root hands it down, and the root's two ways of storing it.
struct OnboardingParams {
  // Whether the tutorial was dismissed; none while the stored state is unread.
  std::optional<bool> dismissed;
  // The stored step name, or none.
  std::optional<QString> stage;
  std::function<void()> onDismiss;
  std::function<void(const QString&)> onSaveStage;
};

// The tutorial card floating over the home rail's pages in the bottom right corner. It walks through
// the onboarding steps: the first ones wait for the user's button, the scene steps advance by
// themselves as a poll of the engine (every second, and on every change of the edited scene)
// finds the scene set up. After a restart with a stored step it first asks whether to resume.
// Every step it reaches is stored through the save-stage callback; closing it ends it for good.
// The card brings the control its step asks for into view when the step begins and whenever the
// page's layout moves it; where the card would cover that control it moves to another corner, and
// where every corner would, it asks the page to end above it (the room signal). A card of another
// size, or a window of another size, decides that afresh.
class OnboardingOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardWidth = 340;
  static constexpr int kMargin = 20;
  static constexpr auto kPollInterval = std::chrono::milliseconds(1000);

  OnboardingOverlay(OnboardingParams params, OnboardingEngine engine, QWidget* parent = nullptr);

  // The root's new stored state: a change of the dismissed flag starts or stops the tutorial;
  // other changes are ignored.
  void setStoredState(std::optional<bool> dismissed, std::optional<QString> stage);

  std::optional<OnboardingStep> currentStep() const { return currentStep_; }
  std::optional<OnboardingStep> pendingStep() const { return pendingStep_; }
  bool finished() const { return finished_; }
  bool polling() const { return pollTimer_ != nullptr; }
  // Set while a poll awaits the engine.
  bool refreshing() const { return refreshing_; }
  // The card shown, or none.
  QWidget* card() const { return card_; }
  QString title() const;
  QString body() const;
  // The card's buttons from left to right; empty without a card.
  std::vector<AppButton*> buttons() const;
  AppIconButton* closeButton() const { return closeButton_; }
  // The strip along the bottom that the page leaves to the card, its margins included; 0 while the
  // card floats over the page, or without a card.
  int room() const { return room_; }

 signals:
  void roomChanged(int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct CardContent;

  void start();
  static QCoro::Task<> refresh(QPointer<OnboardingOverlay> self);
  static QCoro::Task<std::optional<engine::Scene>> loadFollowedScene(QPointer<OnboardingOverlay> self,
                                                                     std::vector<engine::SceneItem> items);
  std::optional<OnboardingStep> savedStep() const;
  void setStep(std::optional<OnboardingStep> step);
  void schedulePoll();
  void continueOnboarding();
  void goToStepPage(OnboardingStep step);
  void openSettings(SettingsTab tab);
  void openScenes();
  void startAudioSetup();
  void startFixtureDeviceSetup();
  void startFixtureSetup();
  void startSceneSetup();
  void finish();

  void rebuild();
  CardContent content();
  void placeCard();
  std::optional<QRect> stepControlPlace() const;
  void setRoom(int height);

  OnboardingParams params_;
  OnboardingEngine engine_;
  ValueNotifier<std::optional<engine::Scene>>::Subscription editedSceneSubscription_;

  std::optional<OnboardingStep> currentStep_;
  std::optional<OnboardingStep> pendingStep_;
  bool started_ = false;
  bool hasDevices_ = false;
  bool hasFixtures_ = false;
  bool hasAudio_ = false;
  std::optional<std::int64_t> followedSceneId_;
  bool finished_ = false;
  bool refreshing_ = false;
  std::unique_ptr<DebounceTimer> pollTimer_;

  QWidget* card_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* bodyLabel_ = nullptr;
  AppIconButton* closeButton_ = nullptr;
  // The card's size once every corner covered the step's control with it. Kept while the step, the
  // card's size and the overlay's size stay, so that the page made shorter (which moves the control)
  // does not bring the card back over the control; a card of another size is placed afresh.
  std::optional<QSize> roomMadeFor_;
  int room_ = 0;
  StepControlFollower follower_;
};

}  // namespace glowmere
