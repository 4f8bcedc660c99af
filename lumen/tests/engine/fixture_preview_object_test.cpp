#include "engine/fixture_preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lumen {
namespace {

using namespace std::chrono_literals;

TEST(FixturePreviewObject, RendersExactlyItsLightsInTheSchemesColours) {
  FixturePreviewObject* preview = FixturePreviewObject::create(7, 16ms);
  EXPECT_EQ(preview->render(0), std::vector<PreviewColor>(7));
  preview->setPalette({{255, 0, 0}, {0, 0, 255}});
  preview->run(PreviewProgram{3});
  for (std::uint64_t frame : {0U, 1U, 500U}) {
    const std::vector<PreviewColor> colors = preview->render(frame);
    ASSERT_EQ(colors.size(), 7U);
    for (const PreviewColor& color : colors) {
      EXPECT_EQ(color.g, 0);
      EXPECT_NEAR(color.r + color.b, 255, 1);
    }
  }
  preview->release();
}

TEST(FixturePreviewObject, ReferencesCountedFromManyThreadsLeaveTheHandlesOwn) {
  FixturePreviewObject* preview = FixturePreviewObject::create(1, 16ms);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([preview] {
      for (int i = 0; i < 1000; ++i) {
        preview->retain();
        preview->release();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(preview->strongCount(), 1);
  preview->release();
}

TEST(FixturePreviewObject, TheStreamStopsWhenItsPortClosesAndDeleteEndsIt) {
  FixturePreviewObject* preview = FixturePreviewObject::create(3, 1ms);
  std::atomic<int> frames{0};
  std::atomic<bool> port_open{true};
  std::atomic<int> ends{0};
  preview->stream(
      [&](const std::vector<PreviewColor>& colors) {
        EXPECT_EQ(colors.size(), 3U);
        ++frames;
        return port_open.load();
      },
      [&ends] { ++ends; });
  while (frames.load() < 3) {
    std::this_thread::sleep_for(1ms);
  }
  port_open = false;
  std::this_thread::sleep_for(20ms);
  const int after_close = frames.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(frames.load(), after_close);

  preview->deleteObject();
  EXPECT_EQ(ends.load(), 1);
  preview->stream([](const std::vector<PreviewColor>&) { return true; }, [&ends] { ++ends; });
  EXPECT_EQ(ends.load(), 2);
  preview->release();
}

}  // namespace
}  // namespace lumen
