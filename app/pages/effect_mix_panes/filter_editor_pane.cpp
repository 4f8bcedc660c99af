/*
 * Edits a working copy of one layer transform, transform_, through a row of drop-downs and one of
 * two curve editors below it. A choice in a drop-down goes through change(), which stores, redraws
 * and tells the owner at once, while an edit in a curve editor is stored and then left to report_.
 * redraw() carries the copy back into the widgets and makes a new curve editor only when the curve
 * type, binding or target differs from what the shown one was built for. Until the pane is first
 * shown editorType_ is empty, and redraw() then touches the drop-downs alone.
 */
#include "pages/effect_mix_panes/filter_editor_pane.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <array>
#include <utility>
#include <vector>

#include "editors/curve_editor.h"
#include "editors/filter_editor.h"
#include "editors/mini_curve.h"
#include "kit/data/transform_extras.h"
#include "kit/data/transform_names.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_drop_down.h"

namespace glowmere {

namespace {

using engine::Binding;
using engine::CurveParameters;
using engine::CurveType;
using engine::EqBindingOption;
using engine::Target;

constexpr std::array kTargets{Target::opacity, Target::brightness, Target::saturation, Target::hue};
constexpr std::array kCurveTypes{CurveType::lowPass, CurveType::highPass, CurveType::bandPass,
                                 CurveType::custom};
// These labels are not taken from the catalogue, so they stay the same in every language;
// redrawDropDowns() reads them as Latin-1.
constexpr std::array<std::pair<EqBindingOption, const char*>, 6> kAveragings{
    {{EqBindingOption::instant, "1/60s"},
     {EqBindingOption::average1, "1/5s"},
     {EqBindingOption::average2, "2/5s"},
     {EqBindingOption::average3, "3/5s"},
     {EqBindingOption::average4, "4/5s"},
     {EqBindingOption::average5, "1s"}}};
// A binding's tag doubles as its entry's position in the drop-down. bindingChoice() goes from tag
// to position and bindingOf() from position to binding, so both must keep the same numbering.
constexpr int kBeat = 0;
constexpr int kDownbeat = 1;

// The drop-down's entry of a binding: its tag, beat for a binding it does not list.
int bindingChoice(const Binding& binding) {
  // With six entries a tag of 5 is its own choice, while a tag of 6 or more falls back to 0.
  return binding.tag() < FilterEditorPane::kBindingChoices ? binding.tag() : kBeat;
}

// Each equaliser band is made with instant averaging, so choosing a band entry discards an
// averaging chosen earlier. The default branch serves 0 and also any number outside the list.
Binding bindingOf(int choice) {
  switch (choice) {
    case kDownbeat:
      return Binding::downbeat();
    case 2:
      return Binding::eqHigh(EqBindingOption::instant);
    case 3:
      return Binding::eqMidHigh(EqBindingOption::instant);
    case 4:
      return Binding::eqMidLow(EqBindingOption::instant);
    case 5:
      return Binding::eqLow(EqBindingOption::instant);
    default:
      return Binding::beat();
  }
}

// Sample values for the small pictures in the curve type drop-down only. The parameters a chosen
// type really starts with come from the engine in chooseCurveType().
CurveParameters previewParameters(CurveType type) {
  switch (type) {
    case CurveType::lowPass:
      return CurveParameters::lowPass(0.6, 0.1, 0, 1);
    case CurveType::highPass:
      return CurveParameters::highPass(0.4, 0.1, 0, 1);
    case CurveType::bandPass:
      return CurveParameters::bandPass(0.3, 0.1, 0.7, 0.1, 0, 1);
    case CurveType::custom:
      break;
  }
  return CurveParameters::custom();
}

// Gives three labels, with the binding's own name in the middle and half a beat on either side.
// Other bindings get no labels at all, which is different from an empty list.
std::optional<QStringList> tickLabels(const Binding& binding, const AppLocalizations& text) {
  if (binding.tag() != kBeat && binding.tag() != kDownbeat) return std::nullopt;
  return QStringList{text.halfBeatTick(), BindingToString::toLocalizedString(binding, text),
                     text.halfBeatTick()};
}

}  // namespace

// The engine is held by reference and must outlive the pane. The order of the members matters
// here: given_ copies the transform before transform_ moves it away, and report_ takes the stored
// onChanged_, not the parameter that was moved from.
FilterEditorPane::FilterEditorPane(engine::TransformApi& engine, engine::LayerTransform transform,
                                   OnChanged onChanged, QWidget* parent, std::unique_ptr<DebounceTimer> timer)
    : QWidget(parent),
      engine_(engine),
      given_(transform),
      transform_(std::move(transform)),
      onChanged_(std::move(onChanged)),
      report_(
          this, kReportDelay, [this] { return transform_; }, onChanged_, std::move(timer)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  row_ = new QHBoxLayout;
  target_ = new AppDropDown<Target>({});
  binding_ = new AppDropDown<int>({});
  curveType_ = new AppDropDown<CurveType>({});
  row_->addWidget(target_);
  row_->addWidget(binding_);
  row_->addStretch(1);
  row_->addWidget(curveType_);
  column->addLayout(row_);
  redraw();
  textsFollowLocale(this, [this] {
    redrawDropDowns();
    // The axes of the curve are named in the catalogue's words too.
    if (editorType_) rebuildEditor();
  });
}

// Only a transform other than the one given before replaces the edited one: the owner drawing
// again with its old transform while an edit waits to be reported must not undo that edit.
void FilterEditorPane::setTransform(const engine::LayerTransform& transform) {
  // The test is against given_, not transform_. Say the owner gave A and the user has edited it to
  // B: A given again returns here and B stays, while C replaces B and becomes the new given_.
  if (transform == given_) return;
  given_ = transform;
  transform_ = transform;
  // Redrawing does not call onChanged_, so the owner's own update is not sent back to it from
  // here.
  redraw();
}

// The editors find the signal history above them, so they are made once the pane stands in its
// window.
void FilterEditorPane::showEvent(QShowEvent* event) {
  // A later show keeps the editor, because editorType_ stays set after the first build and
  // redraw() goes on updating a hidden pane too.
  if (!editorType_) rebuildEditor();
  QWidget::showEvent(event);
}

// A closed pane has nothing left to show its edits in: the last one goes out at once.
void FilterEditorPane::hideEvent(QHideEvent* event) {
  report_.flush();
  QWidget::hideEvent(event);
}

// The type is asked of the current parameters each time and is not stored apart, so it cannot
// drift from transform_.
CurveType FilterEditorPane::curveType() const {
  return engine_.qxrootApiTransformCurveParametersCurveType(transform_.curveParameters());
}

// The new transform is stored and drawn before onChanged_ runs, so an owner that calls transform()
// or setTransform() from the callback meets the finished state.
void FilterEditorPane::change(engine::LayerTransform transform) {
  transform_ = std::move(transform);
  redraw();
  onChanged_(transform_);
}

void FilterEditorPane::chooseCurveType(CurveType type) {
  // Choosing the type already in use must do nothing, or the starting parameters of that type
  // would overwrite the user's curve.
  if (type == curveType()) return;
  // The curve is computed from the same parameters that are stored beside it, so the two change
  // together.
  CurveParameters parameters = engine_.qxrootApiTransformCurveParametersFromType(type);
  engine::Curve curve = engine_.qxrootApiTransformCurveFromParameters(parameters);
  change(transform_.copyWith({.curve = std::move(curve), .curveParameters = std::move(parameters)}));
}

// Called by the point editor, which already shows the edit, so nothing is redrawn. The curve
// parameters stay as they are; only the points are new.
void FilterEditorPane::editCurve(const engine::Curve& curve) {
  transform_ = transform_.copyWith({.curve = curve});
  report_.schedule();
}

// The filter's handles change parameters, and the curve that goes with them has to be computed
// anew. Both are stored in one step, so a report never carries a curve of older parameters.
void FilterEditorPane::editParameters(const CurveParameters& parameters) {
  transform_ = transform_.copyWith(
      {.curve = engine_.qxrootApiTransformCurveFromParameters(parameters), .curveParameters = parameters});
  redraw();
  report_.schedule();
}

void FilterEditorPane::redraw() {
  redrawDropDowns();
  if (!editorType_) return;
  // The axis labels and tick labels are handed over when an editor is made, so another binding or
  // target needs a new editor even if the curve type is the same.
  const bool rebuild = editorType_ != curveType() || editorBinding_ != transform_.binding() ||
                       editorTarget_ != transform_.target();
  if (rebuild) {
    rebuildEditor();
  } else if (curveEditor_) {
    curveEditor_->setCurve(transform_.curve());
  } else if (filterEditor_) {
    filterEditor_->setParameters(transform_.curveParameters());
  }
}

void FilterEditorPane::redrawDropDowns() {
  const AppLocalizations& text = AppLocalizations::of(*this);
  std::vector<AppDropDownItem<Target>> targets;
  for (Target target : kTargets)
    targets.push_back({TargetToString::toLocalizedString(target, text), {}, target});
  target_->setParams(
      {.items = std::move(targets),
       .onSelected = [this](const Target& target) { change(transform_.copyWith({.target = target})); },
       .selected = transform_.target()});

  std::vector<AppDropDownItem<int>> bindings;
  for (int choice = 0; choice < kBindingChoices; ++choice) {
    bindings.push_back({BindingToString::toLocalizedString(bindingOf(choice), text), {}, choice});
  }
  binding_->setParams(
      {.items = std::move(bindings),
       .onSelected =
           [this](const int& choice) { change(transform_.copyWith({.binding = bindingOf(choice)})); },
       .selected = bindingChoice(transform_.binding())});

  // The averaging drop-down exists only while the binding has an option, so it is made and removed
  // here as the binding changes.
  const std::optional<EqBindingOption> option = transform_.binding().option();
  if (option && !averaging_) {
    averaging_ = new AppDropDown<EqBindingOption>({});
    // The target is at 0 and the binding at 1, so the averaging goes in at 2, ahead of the stretch
    // that keeps the curve type at the right edge.
    row_->insertWidget(row_->indexOf(binding_) + 1, averaging_);
  } else if (!option && averaging_) {
    // The member is set to null before the deletion, so averagingDropDown() cannot return a
    // deleted widget. Qt takes the widget out of the row as it is destroyed.
    delete std::exchange(averaging_, nullptr);
  }
  if (averaging_) {
    std::vector<AppDropDownItem<EqBindingOption>> averagings;
    for (const auto& [value, label] : kAveragings)
      averagings.push_back({QString::fromLatin1(label), {}, value});
    averaging_->setParams(
        {.items = std::move(averagings),
         .onSelected =
             [this](const EqBindingOption& chosen) {
               change(transform_.copyWith(
                   {.binding = TransformBindingUtil::withEqBindingOption(transform_.binding(), chosen)}));
             },
         .selected = *option,
         .width = kAveragingWidth});
  }

  std::vector<AppDropDownItem<CurveType>> types;
  for (CurveType type : kCurveTypes) {
    // The preview is made when the drop-down asks for it, a new one at each call, and the type is
    // captured by value because the loop variable is gone by then. Its 60 by 20 pixels less 4 on
    // each side leave 52 by 12 for the curve.
    types.push_back({CurveTypeToString::toLocalizedString(type, text), {}, type, [this, type] {
                       auto* preview = new MiniCurve(
                           engine_, engine_.qxrootApiTransformCurveFromParameters(previewParameters(type)),
                           {.left = 4, .top = 4, .right = 4, .bottom = 4});
                       preview->setFixedSize(60, 20);
                       return preview;
                     }});
  }
  curveType_->setParams({.items = std::move(types),
                         .onSelected = [this](const CurveType& type) { chooseCurveType(type); },
                         .selected = curveType()});
}

void FilterEditorPane::rebuildEditor() {
  const AppLocalizations& text = AppLocalizations::of(*this);
  delete std::exchange(curveEditor_, nullptr);
  delete std::exchange(filterEditor_, nullptr);
  // These three record what the new editor is built for; redraw() compares against them, so they
  // must be set at every build.
  editorType_ = curveType();
  editorBinding_ = transform_.binding();
  editorTarget_ = transform_.target();
  const Binding& binding = transform_.binding();
  // Going through the choice strips the averaging from the binding, so a band averaged over 1s has
  // the same axis label as the instant one. An unlisted binding is labelled as beat, as in the
  // drop-down.
  const QString xLabel = BindingToString::toLocalizedString(bindingOf(bindingChoice(binding)), text);
  const QString yLabel = TargetToString::toLocalizedString(transform_.target(), text);
  const PlotPadding padding{.left = 46, .top = 20, .right = 20, .bottom = 41};
  if (*editorType_ == CurveType::custom) {
    const bool beatLike = binding.tag() == kBeat || binding.tag() == kDownbeat;
    curveEditor_ = new CurveEditor(
        engine_, transform_.curve(), [this](engine::Curve curve) { editCurve(curve); },
        {.xAxisLabel = xLabel,
         .yAxisLabel = yLabel,
         .xAxisTickLabels = tickLabels(binding, text),
         .lockFirstAndLastKeys = beatLike,
         .padding = padding,
         .binding = binding},
        this);
    layout()->addWidget(curveEditor_);
  } else {
    filterEditor_ = new FilterEditor(
        engine_, transform_.curveParameters(),
        [this](CurveParameters parameters) { editParameters(parameters); },
        {.xAxisLabel = xLabel,
         .yAxisLabel = yLabel,
         .xAxisTickLabels = tickLabels(binding, text),
         .padding = padding,
         .binding = binding},
        this);
    layout()->addWidget(filterEditor_);
  }
}

}  // namespace glowmere
