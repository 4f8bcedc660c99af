/*
 * Checks that a run of change notices becomes one report of the text as it stands when the wait
 * ends. A hand-driven timer stands in for the clock, so no test waits in real time. A test sets
 * text_ and calls changed(), then lets the wait run out with expire() or cuts it short with
 * flush(), and reads what arrived in reports_.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "kit/code_editor/code_editor_debounce.h"

namespace glowmere {
namespace {

class ManualTimer final : public DebounceTimer {
 public:
  // Kept outside the timer because the timer itself is handed over to the debounce; the fixture
  // drives and reads it from here.
  struct State {
    bool active = false;
    int starts = 0;
    std::chrono::milliseconds delay{0};
    std::function<void()> onTimeout;
  };

  explicit ManualTimer(State& state) : state_(state) {}
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
    state_.active = true;
    ++state_.starts;
    state_.delay = delay;
    state_.onTimeout = std::move(onTimeout);
  }
  void stop() override { state_.active = false; }

 private:
  State& state_;
};

class CodeEditorDebounceTest : public ::testing::Test {
 protected:
  std::unique_ptr<CodeEditorDebounce> makeDebounce(CodeEditorDebounce::Callback callback) {
    return std::make_unique<CodeEditorDebounce>(
        std::chrono::milliseconds(500), [this] { return text_; }, std::move(callback),
        std::make_unique<ManualTimer>(timer_));
  }

  // Acts as a single-shot timeout: the timer goes idle before its callback runs. With no wait
  // open, the assertion returns before onTimeout is called.
  void expire() {
    ASSERT_TRUE(timer_.active);
    timer_.active = false;
    timer_.onTimeout();
  }

  QString text_;
  ManualTimer::State timer_;
  QStringList reports_;
  CodeEditorDebounce::Callback record_ = [this](const QString& text) { reports_.append(text); };
};

TEST_F(CodeEditorDebounceTest, ABurstOfChangesGivesOneReportOfTheLatestText) {
  auto debounce = makeDebounce(record_);
  for (const char* typed : {"f", "fn", "fn ", "fn m", "fn ma"}) {
    text_ = QString::fromLatin1(typed);
    debounce->changed();
  }
  EXPECT_EQ(timer_.starts, 5);
  EXPECT_EQ(timer_.delay, std::chrono::milliseconds(500));
  EXPECT_TRUE(reports_.isEmpty());

  expire();
  EXPECT_EQ(reports_, QStringList{QStringLiteral("fn ma")});
  EXPECT_FALSE(debounce->pending());
}

TEST_F(CodeEditorDebounceTest, GoingAwayDeliversAPendingReportOnce) {
  auto debounce = makeDebounce(record_);
  text_ = QStringLiteral("last edit");
  debounce->changed();
  debounce->flush();
  EXPECT_FALSE(timer_.active);
  EXPECT_EQ(reports_, QStringList{QStringLiteral("last edit")});

  // The first flush used up the pending report, so neither a second flush nor the destructor may
  // add another.
  debounce->flush();
  debounce.reset();
  EXPECT_EQ(reports_.size(), 1);
}

TEST_F(CodeEditorDebounceTest, NothingIsReportedWithoutAChangeOrACallback) {
  auto quiet = makeDebounce(record_);
  quiet->flush();
  EXPECT_TRUE(reports_.isEmpty());

  auto withoutCallback = makeDebounce(nullptr);
  withoutCallback->changed();
  withoutCallback->flush();
  EXPECT_EQ(timer_.starts, 0);
}

}  // namespace
}  // namespace glowmere
