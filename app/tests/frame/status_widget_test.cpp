#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "editors/signal_history.h"
#include "frame/frame_test_support.h"
#include "frame/status_widget.h"
#include "kit/data/app_events_relay.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/plain_text_support.h"

namespace glowmere::testing {
namespace {

// The engine status and the audio device as the box reads them, with every read counted.
class StatusEngineFake : public engine::EngineStatusApi, public engine::AudioApi {
 public:
  engine::EngineStatus status = engine::EngineStatus::running();
  QString deviceName = QStringLiteral("USB Audio");
  Gate deviceGate;
  int deviceReads = 0;

  QCoro::Task<engine::EngineStatus> qxrootApiEngineStatusGetEngineStatus() override { co_return status; }
  QCoro::Task<engine::AudioConfig> qxrootApiAudioAudioDevice() override {
    // Counted before the gate, so a raised count means that a read has begun, not that its name
    // has arrived. The name is taken after the gate and can still be changed while a read is held.
    ++deviceReads;
    co_await deviceGate.pass();
    co_return engine::AudioConfig{QStringLiteral("usb"), deviceName, {}};
  }
  QCoro::Task<std::vector<engine::AudioConfig>> qxrootApiAudioAudioDeviceList() override { co_return {}; }
  QCoro::Task<void> qxrootApiAudioSetAudioDevice(const engine::AudioConfig&) override { co_return; }
  QCoro::Task<void> qxrootApiAudioSetChannelEnabled(std::uint32_t, bool) override { co_return; }
};

// The box over a page, under the relay of events the test sends and the stand-in's signal history.
class StatusWidgetTest : public FrameTest {
 protected:
  // The tree goes first, while the base fixture's api() and send_ are still usable. Left to member
  // destruction, send_ would die before scope_, because it is declared after it, and the cancel
  // function that writes to send_ could touch a dead object.
  void TearDown() override {
    scope_.reset();
    FrameTest::TearDown();
  }

  StatusWidget& mount(const QLocale& locale = QLocale(QLocale::English)) {
    // Subscribing stores the event callback and ignores the error callback. The returned cancel
    // function empties send_, so a later send() would throw std::bad_function_call.
    AppEventSource source = [this](std::function<void(engine::AppEvent)> onEvent,
                                   std::function<void(std::exception_ptr)>) {
      send_ = std::move(onEvent);
      return std::function<void()>([this] { send_ = nullptr; });
    };
    page_ = new QWidget;
    // The one fake serves as both the status and the audio interface. The fixture deletes neither
    // page_ nor status_ itself; it owns only scope_.
    status_ = new StatusWidget(page_, {fake_, fake_});
    scope_.reset(new AppLocalizationsScope(new SignalHistory(new AppEvents(status_, source), api()), locale));
    return *status_;
  }
  void showBox() {
    scope_->resize(600, 400);
    scope_->show();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scope_.get()));
  }
  void send(engine::AppEvent event) { send_(std::move(event)); }

  StatusEngineFake fake_;
  QWidget* page_ = nullptr;
  StatusWidget* status_ = nullptr;
  std::unique_ptr<AppLocalizationsScope> scope_;
  std::function<void(engine::AppEvent)> send_;
};

TEST_F(StatusWidgetTest, ShowsInitializingAndNoIconUntilTheFirstReadsComplete) {
  fake_.deviceGate.close();
  // Stopped has an icon and running has none, so only with a status like this can the test see
  // that the status read has finished.
  fake_.status = engine::EngineStatus::stopped();
  StatusWidget& box = mount();
  EXPECT_EQ(box.deviceText(), "Initializing...");
  EXPECT_FALSE(box.iconKind().has_value());
  showBox();
  // In the 600 by 400 window the box's top is at 400 - 20 - 60 = 320, which leaves 20 px free
  // below it.
  EXPECT_EQ(box.box()->geometry(), QRect(20, 400 - 20 - 60, 250, 60));
  // The page ends above the box's strip: none of it lies under the box.
  EXPECT_EQ(page_->geometry(), QRect(0, 0, 600, 400 - 60 - 20));
  // The icon arrives while the device read is still held at the gate: neither read waits for the
  // other.
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.iconKind().has_value(); }, kWaitMs));
  EXPECT_EQ(box.deviceText(), "Initializing...");
  fake_.deviceGate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.deviceText() == "USB Audio"; }, kWaitMs));
}

TEST_F(StatusWidgetTest, EveryAppEventReadsTheDeviceAgainButOnlyAStatusEventChangesTheIcon) {
  StatusWidget& box = mount();
  showBox();
  ASSERT_TRUE(QTest::qWaitFor([&] { return send_ && box.deviceText() == "USB Audio"; }, kWaitMs));
  fake_.deviceName = QStringLiteral("Built-in Microphone");
  const int reads = fake_.deviceReads;
  // Changed behind the box's back: if an event of another kind made it read the status again, the
  // paused icon would appear and the check below would fail.
  fake_.status = engine::EngineStatus::stopped();
  send(engine::AppEvent::sceneChanged(4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.deviceText() == "Built-in Microphone"; }, kWaitMs));
  send(engine::AppEvent::fixtureDeviceHealthChanged(QStringLiteral("a")));
  // The name already matches after the first event, so the second one can be seen only in the
  // count: one read for each event, two in all.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.deviceReads == reads + 2; }, kWaitMs));
  EXPECT_FALSE(box.iconKind().has_value()) << "the status is read once; events of other kinds keep it";

  struct Row {
    const char* name;
    engine::EngineStatus status;
    std::optional<StatusIconKind> icon;
    QString tooltip;
  };
  // Running comes last, after a row with an icon, so its empty result proves that an icon is
  // removed. The fake's own status stays stopped throughout, so the other rows' results can come
  // only from the event.
  const std::vector<Row> rows{
      {"stopped", engine::EngineStatus::stopped(), StatusIconKind::paused, ""},
      {"device missing", engine::EngineStatus::error(engine::EngineError::audioDeviceNotFound()),
       StatusIconKind::powerOff, "Audio device not connected."},
      {"unexpected", engine::EngineStatus::error(engine::EngineError::unexpected("the audio thread stalled")),
       StatusIconKind::error, "the audio thread stalled"},
      {"running", engine::EngineStatus::running(), std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken afresh for each row, as the row's event adds exactly one read to the count.
    const int before = fake_.deviceReads;
    send(engine::AppEvent::engineStatusChanged(row.status));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.deviceReads == before + 1; }, kWaitMs));
    EXPECT_EQ(box.iconKind(), row.icon);
    EXPECT_EQ(box.iconTooltip(), row.tooltip);
  }
}

TEST_F(StatusWidgetTest, TheMissingDeviceTooltipIsInTheApplicationsLanguage) {
  fake_.status = engine::EngineStatus::error(engine::EngineError::audioDeviceNotFound());
  StatusWidget& box = mount(QLocale(QLocale::French));
  showBox();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.iconKind() == StatusIconKind::powerOff; }, kWaitMs));
  EXPECT_EQ(box.iconTooltip(), "Périphérique audio non connecté.");
}

// The engine's message may hold anything: the error icon's tip shows it as it is.
TEST_F(StatusWidgetTest, AnErrorLikeMarkupShowsAsItIsInTheTip) {
  fake_.status = engine::EngineStatus::error(engine::EngineError::unexpected(kMarkupName));
  StatusWidget& box = mount();
  showBox();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.iconKind() == StatusIconKind::error; }, kWaitMs));
  auto* icon = box.findChild<AppTooltip*>();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(showsToolTipAsItIs(*icon, kMarkupName));
}

// The status as the engine itself announces it: set on the stand-in, read back through its event.
TEST_F(FrameTest, TheStatusSetInTheEngineChangesTheIconOfTheHomesBox) {
  makeApp();
  showReady();
  auto* box = app()->findChild<StatusWidget*>();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->deviceText() == "Studio Input"; }, kWaitMs));

  // The raw wire form: status 0 is stopped, 1 running and 2 an error. The error number counts for
  // status 2, where 0 is the missing device and 1 the unexpected error that carries the message.
  struct Row {
    const char* name;
    int status;
    int error;
    QString message;
    std::optional<StatusIconKind> icon;
    QString tooltip;
  };
  const std::vector<Row> rows{
      {"stopped", 0, 0, "", StatusIconKind::paused, ""},
      {"device missing", 2, 0, "", StatusIconKind::powerOff, "Audio device not connected."},
      {"unexpected", 2, 1, "the audio thread stalled", StatusIconKind::error, "the audio thread stalled"},
      {"running", 1, 0, "", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    api().wire().wire__qxroot__api__testing__set_engine_status(
        row.status, row.error, api().platform().cst_encode_String(row.message));
    // No read counter exists here, so icon and tooltip are awaited together. Each row expects a
    // different pair from the row before, so the wait cannot pass on the previous row's state.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return box->iconKind() == row.icon && box->iconTooltip() == row.tooltip; }, kWaitMs));
  }
}

}  // namespace
}  // namespace glowmere::testing
