/*
 * Turns pointer and key events on a plot into edits of a curve's key list. hover records the key
 * or curve sample under the pointer, and tap and dragStart act on that record. Each edit changes a
 * copy of the keys, stores it as the new curve, repaints and calls report, which requests new
 * samples and hands the owner a copy. When the samples change, the plot is repainted again.
 */
#include "editors/curve_editor.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

#include "kit/data/transform_extras.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

bool within(double t, double value, QPointF plot) {
  return std::hypot(t - plot.x(), value - plot.y()) < PlotEditor::kHitTolerance;
}

}  // namespace

engine::Key clampKey(const std::vector<engine::Key>& keys, std::size_t index, engine::Key key) {
  // With keys at 0, 0.3, 0.6 and 1, moving key 1 to t = 0.8 gives 0.6, and moving it to -0.2 gives
  // 0.
  key.t = std::clamp(key.t, 0.0, 1.0);
  key.value = std::clamp(key.value, 0.0, 1.0);
  // min/max rather than clamp: neighbours of a hand-made curve may be out of order.
  if (index > 0) key.t = std::min(std::max(key.t, keys[index - 1].t), 1.0);
  // The next key's limit is applied last, so it wins when the neighbours are out of order.
  if (index + 1 < keys.size()) key.t = std::min(std::max(key.t, 0.0), keys[index + 1].t);
  // The ends override the limits above. For a lone key both lines apply and t ends up as 1.
  if (index == 0) key.t = 0;
  if (index + 1 == keys.size()) key.t = 1;
  return key;
}

// The order of initialisation matters: the base class reads options before options_ takes it over,
// and given_ copies the curve before curve_ moves from it.
CurveEditor::CurveEditor(engine::TransformApi& engine, engine::Curve curve,
                         std::function<void(engine::Curve)> onChanged, Options options, QWidget* parent)
    : PlotEditor(options.binding, options.padding, parent),
      onChanged_(std::move(onChanged)),
      options_(std::move(options)),
      given_(curve),
      curve_(std::move(curve)),
      sampler_(new CurveSampler(engine, QStringLiteral("glowmere.curves"), this)) {
  setFocusPolicy(Qt::StrongFocus);
  // Connected before the first request, so that its result cannot be missed.
  connect(sampler_, &CurveSampler::samplesChanged, this, &CurveEditor::refresh);
  refresh();
  sampler_->sample(curve_);
}

void CurveEditor::setCurve(const engine::Curve& curve) {
  // An owner that repeats the curve it gave before does not undo the edits made since.
  if (curve == given_) return;
  given_ = curve;
  curve_ = curve;
  refresh();
  sampler_->sample(curve_);
}

void CurveEditor::showEvent(QShowEvent* event) {
  PlotEditor::showEvent(event);
  // Taking the focus at the first show lets Delete and Backspace work without a click; later shows
  // leave the focus where it is.
  if (!shownBefore_) {
    shownBefore_ = true;
    setFocus(Qt::OtherFocusReason);
  }
}

void CurveEditor::hover(QPointF plot) {
  const std::vector<engine::Key>& keys = curve_.field0();
  // Keys go before places on the curve. The first key within reach is taken, even if a later one
  // is nearer.
  hovered_.reset();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (within(keys[i].t, keys[i].value, plot)) {
      hovered_ = i;
      break;
    }
  }
  newAnchor_.reset();
  if (!hovered_) {
    // The nearest sample within reach; the earliest wins a tie.
    double nearest = kHitTolerance;
    for (const engine::Sample& sample : sampler_->samples()) {
      const double distance = std::hypot(sample.t - plot.x(), sample.value - plot.y());
      if (distance < nearest) {
        nearest = distance;
        newAnchor_ = sample;
      }
    }
  }
  refresh();
}

void CurveEditor::tap() {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  if (newAnchor_) {
    insertKey();
  } else {
    // A click on empty space clears the selection, since hovered_ is then empty.
    selected_ = hovered_;
    refresh();
  }
}

void CurveEditor::insertKey() {
  const engine::Key key = SampleConversion::toKey(*newAnchor_);
  std::vector<engine::Key> keys = curve_.field0();
  // The new key goes before the first key with a greater t, so after one with an equal t. With
  // keys at 0, 0.5 and 1, a sample at 0.5 gets index 2; one at 1 gets index 3, which the clamp
  // turns into 2.
  auto index = static_cast<std::size_t>(
      std::find_if(keys.begin(), keys.end(), [&key](const engine::Key& k) { return k.t > key.t; }) -
      keys.begin());
  // A key at or past either end goes inside it: the end keys stay the ends.
  if (keys.size() >= 2) index = std::clamp<std::size_t>(index, 1, keys.size() - 1);
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(index), key);
  curve_ = engine::Curve(std::move(keys));
  selected_ = index;
  refresh();
  report();
}

void CurveEditor::dragStart() {
  if (!hovered_) return;
  dragged_ = hovered_;
  refresh();
}

void CurveEditor::dragMove(QPointF plot) {
  std::vector<engine::Key> keys = curve_.field0();
  // setCurve leaves dragged_ alone, so the index can lie past the end of a shorter curve.
  if (!dragged_ || *dragged_ >= keys.size()) return;
  const std::size_t index = *dragged_;
  engine::Interpolation interpolation = keys[index].interpolation;
  // A Bezier key's parameter follows the pointer's height: at 0.7 it becomes 0.7. Other
  // interpolations are kept.
  if (std::holds_alternative<engine::Interpolation_Bezier>(interpolation.variant())) {
    interpolation = engine::Interpolation::bezier(std::clamp(plot.y(), 0.0, 1.0));
  }
  const engine::Key moved = clampKey(keys, index, engine::Key{plot.x(), plot.y(), interpolation});
  const std::size_t last = keys.size() - 1;
  // With locked ends, dragging one end also gives the other its value and interpolation. Inner
  // keys move alone.
  if (!options_.lockFirstAndLastKeys || (index != 0 && index != last)) {
    keys[index] = moved;
  } else if (index == 0) {
    keys[0] = moved;
    keys[last] =
        KeyExtras::copyWith(keys[last], {.value = moved.value, .interpolation = moved.interpolation});
  } else {
    keys[last] = moved;
    keys[0] = KeyExtras::copyWith(keys[0], {.value = moved.value, .interpolation = moved.interpolation});
  }
  curve_ = engine::Curve(std::move(keys));
  refresh();
  report();
}

void CurveEditor::dragEnd() {
  dragged_.reset();
  refresh();
}

void CurveEditor::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is passed on to the base class, so holding the key down removes one key at most.
  if ((event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace) || event->isAutoRepeat()) {
    PlotEditor::keyPressEvent(event);
    return;
  }
  event->accept();
  const std::vector<engine::Key>& keys = curve_.field0();
  // The end keys are not removable. The second comparison also catches an index left over from a
  // longer curve.
  if (!selected_ || *selected_ == 0 || *selected_ + 1 >= keys.size()) return;
  std::vector<engine::Key> remaining = keys;
  remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*selected_));
  curve_ = engine::Curve(std::move(remaining));
  selected_.reset();
  refresh();
  report();
}

void CurveEditor::report() {
  sampler_->sample(curve_);
  if (onChanged_) onChanged_(CurveExtras::deepCopy(curve_));
}

void CurveEditor::refresh() {
  const QColor primary(AppTheme::color);
  // A hovered key is highlighted in preference to the selected one.
  const std::optional<std::size_t> shown = hovered_ ? hovered_ : selected_;
  curveView().setPainter(
      CurvePainter(primary, curve_, primary, padding(), sampler_->samples(),
                   {.xAxisLabel = options_.xAxisLabel,
                    .yAxisLabel = options_.yAxisLabel,
                    .xAxisTickLabels = options_.xAxisTickLabels,
                    .selectedAnchor = shown ? std::optional<int>(static_cast<int>(*shown)) : std::nullopt,
                    .newAnchor = newAnchor_}));
}

}  // namespace glowmere
