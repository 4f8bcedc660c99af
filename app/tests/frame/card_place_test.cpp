#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frame/card_place.h"

namespace glowmere {
namespace {

// In an area of 500x400 a card of 340x150 has its corners 20 from the edges: right at x 140, left at
// x 20, bottom at y 230, top at y 20. The first corner clear of the control wins.
TEST(CardPlace, TakesTheFirstCornerClearOfTheControlAndNoneWhenEveryCornerCoversIt) {
  struct Row {
    const char* name;
    std::optional<QRect> control;
    std::optional<QPoint> corner;
  };
  const std::vector<Row> rows{
      {"no control", std::nullopt, QPoint(140, 230)},
      {"a control beside the card", QRect(90, 300, 40, 30), QPoint(140, 230)},
      {"a control touching the card's corner", QRect(100, 190, 40, 40), QPoint(140, 230)},
      {"under the bottom right corner", QRect(400, 300, 40, 30), QPoint(140, 20)},
      {"down the right edge", QRect(470, 0, 30, 400), QPoint(20, 230)},
      {"along the bottom edge", QRect(0, 370, 500, 30), QPoint(140, 20)},
      {"in the middle", QRect(200, 160, 100, 80), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<QRect> place = cardPlace(QSize(500, 400), QSize(340, 150), 20, row.control);
    ASSERT_EQ(place.has_value(), row.corner.has_value());
    if (!place) continue;
    EXPECT_EQ(place->topLeft(), *row.corner);
    EXPECT_EQ(place->size(), QSize(340, 150));
  }
}

}  // namespace
}  // namespace glowmere
