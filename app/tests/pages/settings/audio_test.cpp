/*
 * Runs the Audio settings page over an in-memory audio module and checks the device choice, the
 * channel meters and the channel switches. A test fills the fake's device list and current device
 * first and then calls open(), because the page reads both while it is being opened. The
 * expectations follow without any waiting: the fake's coroutines finish without suspending. What
 * the page asked for is read from the fake's record, and what it shows from the page and its
 * channel levels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <limits>

#include "bridge/stand_in_fixture.h"
#include "editors/channel_meter.h"
#include "kit/widgets/app_toggle.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/settings/audio.h"
#include "pages/settings/audio_test_support.h"
#include "pages/settings/channel_levels.h"

namespace glowmere::testing {
namespace {

// The Audio tab over the fake audio module, its levels from the engine stand-in.
class AudioTest : public engine::testing::StandInTest {
 protected:
  void TearDown() override {
    delete page_;
    engine::testing::StandInTest::TearDown();
  }
  Audio* open() {
    page_ = new Audio({fake_, api()});
    page_->resize(700, 400);
    page_->show();
    return page_;
  }
  QStringList offeredIds() const {
    QStringList ids;
    for (const auto& offered : page_->audioDeviceList()) ids << offered.id;
    return ids;
  }

  AudioEngineFake fake_;
  QPointer<Audio> page_;
};

TEST_F(AudioTest, DevicesAreOfferedByNameThenIdWithTheCurrentOneAddedWhenMissing) {
  fake_.list = {device("b2", "Mic"), device("z", "Zither"), device("b1", "Mic"), device("a", "Analog")};
  fake_.current = device("c", "Line In");
  open();
  // By name: Analog, Line In, Mic, Mic, Zither. The added "c" is sorted in with the rest, and the
  // two Mics fall back to their ids, b1 before b2.
  EXPECT_EQ(offeredIds(), (QStringList{"a", "c", "b1", "b2", "z"}));
  ASSERT_TRUE(page_->currentDevice());
  EXPECT_EQ(page_->currentDevice()->id, "c");
}

// The current device the list lacks is a choice like the others: choosing it sets it.
TEST_F(AudioTest, ChoosingTheCurrentDeviceTheListLacksSetsIt) {
  fake_.list = {device("a", "Analog")};
  fake_.current = device("c", "Line In", {engine::Channel{"L", true}});
  open();
  page_->setAudioDevice("c");
  EXPECT_EQ(fake_.chosen, (std::vector<QString>{"c"}));
  page_->setAudioDevice("a");
  EXPECT_EQ(fake_.chosen, (std::vector<QString>{"c", "a"}));
  EXPECT_EQ(page_->currentDevice()->id, "a");
  // An id that is not on offer must not reach the engine, so the record stays at two entries.
  page_->setAudioDevice("gone");
  EXPECT_EQ(fake_.chosen.size(), 2u);
}

TEST_F(AudioTest, ADeviceWithoutChannelsShowsTheHeadingAndNoRows) {
  fake_.current = device("a", "Analog");
  open();
  auto* heading = page_->findChild<QLabel*>("channelsHeading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), "Channels");
  EXPECT_TRUE(page_->channelLevels()->meters().empty());
}

TEST_F(AudioTest, MetersShowTheLevelOfTheirChannelAndEmptyWithoutOne) {
  std::vector<engine::Channel> channels;
  for (int i = 0; i < 7; ++i) channels.push_back({QString::number(i), true});
  fake_.current = device("a", "Analog", channels);
  open();
  ChannelLevels* levels = page_->channelLevels();
  ASSERT_EQ(levels->meters().size(), 7u);
  // Six levels for seven channels, so the last meter has none. The bar runs linearly from -60 dB
  // to 0 dB: -30 dB gives (-30 + 60) / 60 = 0.5. Levels outside that range stop at its ends, and
  // NaN counts as empty.
  levels->showLevels({{0.0f, -30.0f, -60.0f, -90.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()}, {}});
  const std::vector<std::pair<const char*, double>> rows{
      {"0 dB", 100},  {"-30 dB", 50}, {"-60 dB", 0},   {"-90 dB", 0},
      {"+3 dB", 100}, {"NaN", 0},     {"no level", 0},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].first);
    const std::optional<double> fraction = levels->meters()[i]->bar().value();
    ASSERT_TRUE(fraction);
    EXPECT_NEAR(*fraction * 100, rows[i].second, 1e-9);
  }
}

// Channel names come from the audio device: shown as they are, never as markup.
TEST_F(AudioTest, AChannelNamedLikeMarkupShowsAsItIs) {
  fake_.current = device("a", "Analog", {engine::Channel{kMarkupName, true}});
  open();
  EXPECT_TRUE(showsAsItIs(*page_, QStringLiteral("0: ") + kMarkupName));
}

TEST_F(AudioTest, ASwitchShowsTheChannelAsTheEngineReadsItBackAfterTheChange) {
  fake_.current = device("a", "Analog", {engine::Channel{"L", false}, engine::Channel{"R", false}});
  // The fake ignores a refused switch without reporting an error, so the page can learn of it only
  // by reading the device again.
  fake_.refusedChannels = {0};
  open();
  // Each click rebuilds the rows, the clicked switch's row too, before the click is over.
  for (int channel : {0, 1}) {
    // Looked up again on each pass, because switches found before a click belong to rows that the
    // click replaced.
    const QList<AppToggle*> switches = page_->channelLevels()->findChildren<AppToggle*>();
    ASSERT_EQ(switches.size(), 2);
    QTest::mouseClick(switches[channel], Qt::LeftButton);
  }
  const auto& shown = page_->channelLevels()->device();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->channels[0].enabled);
  EXPECT_TRUE(shown->channels[1].enabled);
}

}  // namespace
}  // namespace glowmere::testing
