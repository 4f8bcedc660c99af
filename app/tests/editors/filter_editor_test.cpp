/*
 * Hovers and drags on a FilterEditor in curve coordinates, where x and y run from 0 to 1 and y
 * grows upwards, and checks what it draws and what it reports. make() builds and shows an editor
 * whose callback appends to `reported`; handles() reads the points and bars its painter holds at
 * that moment. An edit changes the editor's own parameters and reaches `reported`, while the drawn
 * handles stay put until a test hands parameters back through setParameters().
 */
#include "editors/filter_editor.h"

#include <gtest/gtest.h>

#include "editors/editor_fixture.h"

namespace glowmere {
namespace {

using engine::CurveParameters;
using ::testing::_;

class FilterEditorTest : public testing::EditorFixture {
 protected:
  // `reported` is not emptied here and an earlier editor is not removed, so a test that calls this
  // in a loop has to clear the list and delete the editor itself.
  FilterEditor* make(const CurveParameters& parameters) {
    editor = new FilterEditor(
        engine_, parameters, [this](CurveParameters changed) { reported.push_back(changed); }, {}, body_);
    show(editor);
    return editor;
  }

  const CurvePainter::Options& handles() const { return editor->view().painter()->options(); }

  FilterEditor* editor = nullptr;
  std::vector<CurveParameters> reported;
};

TEST_F(FilterEditorTest, ALowPassShowsOnePointAndTwoBarsInvisibleUntilHovered) {
  make(CurveParameters::lowPass(0.3, 0.1, 0, 1));
  ASSERT_EQ(handles().controlPoints.size(), 1U);
  EXPECT_EQ(handles().controlPoints[0], (ControlPoint{QPointF(0.3, 0.1), false}));
  ASSERT_EQ(handles().controlBars.size(), 2U);
  EXPECT_EQ(handles().controlBars[0].value, 0);
  EXPECT_EQ(handles().controlBars[1].value, 1);
  // Resting bars are still listed and only have an alpha of 0, so the colour tells whether they
  // show, not the count.
  for (const ControlBar& bar : handles().controlBars) {
    EXPECT_FALSE(bar.selected);
    EXPECT_EQ(bar.color.alpha(), 0);
  }
  EXPECT_FALSE(handles().drawAnchors);
  // The pointer is 0.02 under the maximum at 1 and far from the point at (0.3, 0.1), so bar 1 is
  // the one selected.
  hover(0.6, 0.98);
  EXPECT_TRUE(handles().controlBars[1].selected);
  EXPECT_EQ(handles().controlBars[1].selectedColor, QColor(0xFF9C27B0));
}

// A point is hit by its distance, a bar by height alone. In the first row the pointer is 0.01 from
// the point and also 0.01 above the minimum of 0.1: the point wins and no bar is hovered. With a
// minimum of 0.2, a pointer at 0.22 finds bar 0 at x 0.95 as well as at x 0.02.
TEST_F(FilterEditorTest, HoverPrefersAPointAndFindsABarAtAnyT) {
  struct Row {
    const char* name;
    CurveParameters parameters;
    QPointF pointer;
    std::optional<std::size_t> point;
    std::optional<std::size_t> bar;
  };
  const Row rows[] = {
      {"in reach of a point and a bar",
       CurveParameters::lowPass(0.3, 0.1, 0.1, 1),
       {0.3, 0.11},
       0,
       std::nullopt},
      {"0.02 above the minimum, far right",
       CurveParameters::lowPass(0.3, 0.1, 0.2, 1),
       {0.95, 0.22},
       std::nullopt,
       0},
      {"0.02 above the minimum, far left",
       CurveParameters::lowPass(0.3, 0.1, 0.2, 1),
       {0.02, 0.22},
       std::nullopt,
       0},
      {"the second band-pass point",
       CurveParameters::bandPass(0.2, 0.1, 0.7, 0.2, 0, 1),
       {0.71, 0.2},
       1,
       std::nullopt},
      {"custom parameters have no handles", CurveParameters::custom(), {0.5, 0}, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    make(row.parameters);
    hover(row.pointer.x(), row.pointer.y());
    EXPECT_EQ(editor->hoveredPoint(), row.point);
    EXPECT_EQ(editor->hoveredBar(), row.bar);
    delete editor;
  }
}

TEST_F(FilterEditorTest, DraggingAHandleChangesOnlyItsParameters) {
  struct Row {
    const char* name;
    CurveParameters parameters;
    QPointF from;
    QPointF to;
    // Empty when the drag must neither report nor change anything.
    std::optional<CurveParameters> expected;
  };
  // A point dragged out to (1.2, -0.3) is held at frequency 1 and width 0. A bar is held by the
  // other bar: a minimum of 0.2 pulled up to 0.9 ends at the maximum, 0.6, and the two never swap.
  // The bars are grabbed at x 0.8, clear of the point at 0.3, because a point in reach would be
  // dragged instead.
  const Row rows[] = {
      {"the point past the right and bottom edges",
       CurveParameters::lowPass(0.3, 0.1, 0, 1),
       {0.3, 0.1},
       {1.2, -0.3},
       CurveParameters::lowPass(1, 0, 0, 1)},
      {"a high-pass point",
       CurveParameters::highPass(0.5, 0.5, 0, 1),
       {0.5, 0.5},
       {0.25, 0.75},
       CurveParameters::highPass(0.25, 0.75, 0, 1)},
      {"the minimum stops at the maximum",
       CurveParameters::lowPass(0.3, 0.1, 0.2, 0.6),
       {0.8, 0.2},
       {0.8, 0.9},
       CurveParameters::lowPass(0.3, 0.1, 0.6, 0.6)},
      {"the maximum stops at the minimum",
       CurveParameters::lowPass(0.3, 0.1, 0.2, 0.6),
       {0.8, 0.6},
       {0.8, 0.1},
       CurveParameters::lowPass(0.3, 0.1, 0.2, 0.2)},
      {"band-pass point 1 moves only frequencyB and widthB",
       CurveParameters::bandPass(0.2, 0.1, 0.7, 0.2, 0, 1),
       {0.7, 0.2},
       {0.75, 0.5},
       CurveParameters::bandPass(0.2, 0.1, 0.75, 0.5, 0, 1)},
      {"custom parameters do not change", CurveParameters::custom(), {0.5, 0.5}, {0.2, 0.2}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reported.clear();
    make(row.parameters);
    drag(row.from, row.to);
    if (!row.expected) {
      EXPECT_TRUE(reported.empty());
      EXPECT_EQ(editor->parameters(), row.parameters);
    } else {
      // Has to stop the test here, since back() on an empty vector below is undefined.
      ASSERT_FALSE(reported.empty());
      // Positions go through pixels: compare to a millionth.
      EXPECT_EQ(row.expected->tag(), editor->parameters().tag());
      const QString expected = row.expected->toString();
      const QString actual = editor->parameters().toString();
      // However many reports one drag makes, the last must match what the editor holds, and its
      // curve must be the one the engine derives from those parameters.
      EXPECT_EQ(reported.back(), editor->parameters());
      EXPECT_EQ(editor->curve(), engine_.qxrootApiTransformCurveFromParameters(editor->parameters()));
      // The wanted alternative picks the fields to compare. Custom is left out at compile time,
      // low-pass and high-pass share the names `frequency` and `width`, and band-pass has a pair
      // of each. std::get throws if the editor holds another alternative, which the tag check
      // above reports first.
      std::visit(
          [&](const auto& want) {
            using Variant = std::decay_t<decltype(want)>;
            if constexpr (!std::is_same_v<Variant, engine::CurveParameters_Custom>) {
              const auto& got = std::get<Variant>(editor->parameters().variant());
              EXPECT_NEAR(got.min, want.min, 1e-6)
                  << actual.toStdString() << " vs " << expected.toStdString();
              EXPECT_NEAR(got.max, want.max, 1e-6);
              if constexpr (std::is_same_v<Variant, engine::CurveParameters_BandPass>) {
                EXPECT_NEAR(got.frequencyA, want.frequencyA, 1e-6);
                EXPECT_NEAR(got.widthA, want.widthA, 1e-6);
                EXPECT_NEAR(got.frequencyB, want.frequencyB, 1e-6);
                EXPECT_NEAR(got.widthB, want.widthB, 1e-6);
              } else {
                EXPECT_NEAR(got.frequency, want.frequency, 1e-6);
                EXPECT_NEAR(got.width, want.width, 1e-6);
              }
            }
          },
          row.expected->variant());
    }
    delete editor;
  }
}

// The drag alone leaves the point at 0.3, exact to 1e-9 because nothing moved it. Once the last
// report is given back it stands at 0.6, exact only to 1e-6 because that value came from a pixel
// position.
TEST_F(FilterEditorTest, HandlesFollowTheParametersTheOwnerGivesBack) {
  make(CurveParameters::lowPass(0.3, 0.1, 0, 1));
  drag({0.3, 0.1}, {0.6, 0.4});
  ASSERT_FALSE(reported.empty());
  EXPECT_NEAR(handles().controlPoints[0].point.x(), 0.3, 1e-9) << "not yet given back";
  editor->setParameters(reported.back());
  EXPECT_NEAR(handles().controlPoints[0].point.x(), 0.6, 1e-6);
}

TEST_F(FilterEditorTest, EqualParametersNeitherResetNorSample) {
  const CurveParameters parameters = CurveParameters::lowPass(0.3, 0.1, 0, 1);
  make(parameters);
  drag({0.3, 0.1}, {0.6, 0.4});
  const CurveParameters edited = editor->parameters();
  // Set after the drag, so that only the calls made by setParameters() count. The editor already
  // holds `edited` from its own drag, and being given it again must not reach the engine.
  EXPECT_CALL(engine_, qxrootApiTransformCurveInterpolate(_, _, _, _)).Times(0);
  EXPECT_CALL(engine_, qxrootApiTransformCurveFromParameters(_)).Times(0);
  editor->setParameters(edited);
  EXPECT_EQ(editor->parameters(), edited);
  ::testing::Mock::VerifyAndClearExpectations(&engine_);

  // The bans above are verified and cleared first; left in place, the Times(0) on either engine
  // call would still apply to this change. The starting parameters now differ from the edited
  // ones, so the curve is sampled exactly once.
  EXPECT_CALL(engine_, qxrootApiTransformCurveInterpolate(_, 0.0, 1.0, 100u)).Times(1);
  editor->setParameters(parameters);
  EXPECT_EQ(editor->parameters(), parameters);
}

}  // namespace
}  // namespace glowmere
