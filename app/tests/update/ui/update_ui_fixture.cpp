/*
 * Drives the real update controller and its dialogs against scripted servers, a scripted plugin
 * channel and a fixed clock. The constructor publishes a release whose artifact address points at
 * a second server, which reads the same published bytes but can slow or damage them. A test then
 * shows the window, waits for the controller's start-up and reads what is on screen through the
 * free functions at the end. Scripted answers have to be in place before the step that asks for
 * them.
 */
#include "update_ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>

#include "await_task.h"
#include "kit/widgets/dialog_test_support.h"
#include "release_signing_key.h"
#include "release_test_documents.h"
#include "update/client/update_failure_log.h"

namespace glowmere::update::testing_support {

namespace {

// 2026-12-13T18:41:16.123Z
const UpdateInstant kNow = UpdateInstant::fromMicroseconds(1797187276123000);

runner::ChannelValue::Map versionInfo(const char* version, const char* build) {
  return {{"version", version}, {"buildNumber", build}};
}

}  // namespace

UpdateUiTest::UpdateUiTest()
    : slowServer_([this](const testing::RecordedHttpRequest& request) {
        // Looked up on each request, so a release published again later needs no change here.
        QByteArray body = server_.published(QString::fromUtf8(request.target));
        // Flipping the lowest bit keeps the length: a first byte of 0x50 goes out as 0x51. The
        // empty check keeps body[0] in range.
        if (corruptArtifact_ && !body.isEmpty()) {
          body[0] = static_cast<char>(body[0] ^ 0x01);
        }
        testing::ScriptedHttpResponse response = testing::ScriptedHttpResponse::ok(std::move(body));
        response.framing = testing::ScriptedHttpResponse::Framing::chunked;
        response.byteInterval = slowBytes_ ? std::chrono::milliseconds(1) : std::chrono::milliseconds(0);
        return response;
      }),
      release_(server_) {
  // Has to come before publishOn(), or the published release would still name the first server's
  // artifact.
  setMember(release_.descriptor, QStringLiteral("artifact.url"),
            text(slowServer_.url(testing::kArtifactPath).toString()));
  release_.publishOn(server_);
  runVersion("1.0.0", "100");
  handler_.answer("installUpdate", runner::MethodResult(std::in_place_index<0>));
  facility_.subscribe([this](const logging::LogRecord& record) {
    // Logger, level and prefix must all match, so other warnings of the same logger are not
    // counted.
    if (record.loggerName == kUpdateLoggerName && record.level == logging::log_levels::kWarning &&
        record.message.startsWith(QStringLiteral("Failed: "))) {
      ++failureLogWarnings_;
    }
  });
}

UpdateUiTest::~UpdateUiTest() {
  closeAllDialogs();
  // holder_ is null in a test that never showed a window, and updates() dereferences it. A
  // start-up still running is awaited before the window goes.
  if (holder_ != nullptr && updates().controller() != nullptr) {
    awaitTask(updates().controller()->startup());
  }
  window_.reset();
  glowmere::testing::settle();
}

AppUpdatesOptions UpdateUiTest::testOptions() {
  AppUpdatesOptions options;
  // The callbacks capture the fixture, so the options must not outlive it.
  options.applicationSupportFolder = [this] { return folders_.data() + QStringLiteral("/glowmere"); };
  options.makeController = [this](UpdateRecoveryStore& store) {
    return std::make_unique<VernaLiftController>(server_.url(testing::kIndexPath), releaseTestKey().keyMap(),
                                                 store, [] { return kNow; });
  };
  options.facility = &facility_;
  return options;
}

void UpdateUiTest::showWindow(QLocale locale, AppUpdatesOptions options,
                              std::function<QWidget*(QWidget*)> inner) {
  QWidget* home = new QWidget;
  // Applied first, so the wrapper ends up inside both the listener and the holder.
  if (inner) home = inner(home);
  listener_ = new AppUpdateDialogListener(home);
  holder_ = new AppUpdates(listener_, std::move(options));
  window_ = std::make_unique<AppLocalizationsScope>(holder_, locale);
  window_->resize(900, 600);
  window_->show();
  ASSERT_TRUE(glowmere::testing::exposed(window_.get()));
}

VernaLiftController& UpdateUiTest::startedController() {
  EXPECT_TRUE(QTest::qWaitFor([this] { return updates().controller() != nullptr; }, 5000));
  awaitTask(updates().controller()->startup());
  return *updates().controller();
}

void UpdateUiTest::checkManually() {
  awaitTask(updates().checkForUpdates());
}

void UpdateUiTest::failChecks() {
  handler_.answer("getCurrentVersionInfo", runner::MethodResult(std::in_place_index<0>));
  // runVersion() answers only the other call again, so this blank version stays scripted
  // afterwards.
  handler_.answer("getCurrentVersion", runner::ChannelValue(" "));
}

void UpdateUiTest::runVersion(const char* version, const char* build) {
  handler_.answer("getCurrentVersionInfo", runner::ChannelValue(versionInfo(version, build)));
}

std::vector<AppDialog*> openDialogs() {
  std::vector<AppDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<AppDialog*>(widget); dialog && dialog->isVisible()) {
      dialogs.push_back(dialog);
    }
  }
  return dialogs;
}

AppDialog* updateDialog() {
  for (AppDialog* dialog : openDialogs()) {
    // Alerts are AppDialogs too; the content widget inside tells the update dialog apart.
    if (dialog->findChild<AppUpdateDialog*>() != nullptr) return dialog;
  }
  return nullptr;
}

AppUpdateDialog* updateDialogContent() {
  AppDialog* dialog = updateDialog();
  return dialog ? dialog->findChild<AppUpdateDialog*>() : nullptr;
}

QStringList labelsOf(const QWidget* widget) {
  QStringList texts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) {
    // isVisible() is also false when a parent is hidden, so a widget not yet shown gives an empty
    // list.
    if (label->isVisible()) texts.append(label->text());
  }
  return texts;
}

QStringList buttonsOf(const QWidget* widget) {
  std::vector<const QAbstractButton*> buttons;
  for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
    if (button->isVisible()) buttons.push_back(button);
  }
  // Positions are compared in window coordinates because buttons may have different parents: one
  // at x 10 in a box at x 200 counts as 210 and sorts after one at 150.
  std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton* a, const QAbstractButton* b) {
    return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
  });
  QStringList labels;
  for (const QAbstractButton* button : buttons) labels.append(button->text());
  return labels;
}

void closeAllDialogs() {
  // Walks a list taken beforehand, so closing a dialog cannot disturb the loop.
  for (AppDialog* dialog : openDialogs()) dialog->reject();
  glowmere::testing::settle();
}

}  // namespace glowmere::update::testing_support
