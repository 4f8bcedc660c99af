/*
 * Edits one effect colour that is either plain or a reference to a role of the scheme. The
 * drop-down, the picker and the modifications panel each lead to a handler that writes color_,
 * calls redraw to bring the controls in line and reports, the first two through a shared countdown
 * and the last directly. given_ keeps the owner's last colour apart from color_, so a repeated
 * value from the owner can be told from a new one. Once built, the pane is replaced only when the
 * colour switches between the two kinds.
 */
#include "editors/effect_color_editor.h"

#include <QHBoxLayout>

#include <cstddef>

#include "editors/color_box.h"
#include "editors/color_conversion.h"
#include "editors/color_panel.h"
#include "editors/color_reference_panel.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {

namespace {

constexpr char32_t kPencil = U'\u270E';

// Null for a plain colour; otherwise the pointer leads into the variant of `color`, so it must not
// outlive that colour or a new assignment to it.
const engine::ColorReference* referenceOf(const engine::EffectColor& color) {
  const auto* reference = std::get_if<engine::EffectColor_ColorReference>(&color.variant());
  return reference ? &reference->field0 : nullptr;
}

}  // namespace

// report_ copies onChanged_, not the moved-from argument, so onChanged_ must stay declared before
// it in the class.
EffectColorEditor::EffectColorEditor(engine::EffectColorApi& engine, engine::EffectColorScheme scheme,
                                     const engine::EffectColor& color, OnChanged onChanged,
                                     ToolPanelController* controller, QPointer<QWidget> bounds,
                                     QWidget* parent, std::unique_ptr<DebounceTimer> timer)
    : QWidget(parent),
      engine_(engine),
      scheme_(std::move(scheme)),
      given_(color),
      color_(color),
      onChanged_(std::move(onChanged)),
      controller_(controller),
      bounds_(std::move(bounds)),
      report_(
          this, kReportDelay, [this] { return color_; }, onChanged_, std::move(timer)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  roles_ = new AppDropDown<engine::ColorRole>({});
  row->addWidget(roles_, 1);
  // The first redraw creates builder_, which the locale callback below uses without a null check.
  redraw();
  textsFollowLocale(this, [this] {
    redraw();
    const AppLocalizations& text = AppLocalizations::of(*this);
    builder_->setTitle(builderForReference_ ? text.modifiedColorPaneTitle() : text.colorPaneTitle());
  });
}

EffectColorEditor::~EffectColorEditor() = default;

bool EffectColorEditor::editsReference() const {
  const engine::ColorReference* reference = referenceOf(color_);
  return reference && reference->role() != engine::ColorRole::custom;
}

// A plain colour has no role of its own and maps to custom, so the drop-down still has an entry to
// select.
engine::ColorRole EffectColorEditor::selectedRole() const {
  const engine::ColorReference* reference = referenceOf(color_);
  return reference ? reference->role() : engine::ColorRole::custom;
}

QColor EffectColorEditor::shownColor() const {
  const engine::ColorReference* reference = referenceOf(color_);
  if (!reference) return EffectColorConversion::toColor(color_, scheme_);
  // A reference holds no colour value, so the engine resolves it in the scheme; with a reference
  // selected, each redraw makes this call.
  return RgbColorConversion::toColor(
      engine_.qxrootApiEffectColorEffectColorSchemeGetColor(scheme_, *reference));
}

void EffectColorEditor::setColor(const engine::EffectColor& color) {
  // The comparison is with given_, not color_. If the owner gave red and the user then picked
  // blue, another red from the owner leaves blue in place, while green replaces it.
  if (color == given_) return;
  given_ = color;
  color_ = color;
  redraw();
}

void EffectColorEditor::onRoleChanged(engine::ColorRole role) {
  // Choosing custom starts from the fixed grey as a plain colour; another role starts from a fresh
  // reference, so the modifications of an earlier reference are not carried over.
  color_ = role == engine::ColorRole::custom
               ? EffectColorConversion::fromColor(RgbColorConversion::toColor(kCustomGrey))
               : engine::EffectColor::colorReference(engine::ColorReference(role));
  redraw();
  report_.schedule();
}

void EffectColorEditor::onColorChanged(const QColor& color) {
  color_ = EffectColorConversion::fromColor(color);
  redraw();
  report_.schedule();
}

void EffectColorEditor::onReferenceChanged(const engine::ColorReference& reference) {
  color_ = engine::EffectColor::colorReference(reference);
  redraw();
  // color_ is already set, so a countdown still running from an earlier edit delivers this
  // reference too, not the older colour.
  onChanged_(color_);
}

void EffectColorEditor::redraw() {
  const AppLocalizations& text = AppLocalizations::of(*this);
  std::vector<AppDropDownItem<engine::ColorRole>> items;
  for (const auto& [role, rgb] : EffectColorSchemeHelper::colors(scheme_)) {
    const bool custom = role == engine::ColorRole::custom;
    // The scheme's own value for custom is ignored: that entry gets the fixed grey and a square
    // mark, the others their scheme colour and a circle.
    const QColor mark = RgbColorConversion::toColor(custom ? kCustomGrey : rgb);
    items.push_back({ColorRoleLocalization::displayName(role, text), {}, role, [custom, mark] {
                       return new ColorBox(custom ? 9 : 8,
                                           custom ? ColorBoxShape::square : ColorBoxShape::circle, mark);
                     }});
  }
  const bool square = selectedRole() == engine::ColorRole::custom;
  const QColor current = shownColor();
  // Captures the shape and colour by value, so the mark shows the state of this redraw until the
  // next setParams replaces it.
  const auto preview = [square, current] {
    return new ColorBox(square ? 9 : 8, square ? ColorBoxShape::square : ColorBoxShape::circle, current);
  };
  roles_->setParams({.items = std::move(items),
                     .onSelected = [this](const engine::ColorRole& role) { onRoleChanged(role); },
                     .selected = selectedRole(),
                     .expandLabel = true,
                     .openIcon = preview,
                     .closedIcon = preview,
                     .compact = true});
  // A pane of the right kind is kept and only updated, so a picker in use survives its own edits.
  // paneContent_ is null until the pane's builder has run and again after the panel is destroyed;
  // both casts then give null and nothing is updated.
  if (!builder_ || builderForReference_ != editsReference()) {
    rebuildPane();
  } else if (auto* colors = dynamic_cast<ColorPanel*>(paneContent_.data())) {
    colors->setColor(current);
  } else if (auto* references = dynamic_cast<ColorReferencePanel*>(paneContent_.data())) {
    references->setReference(*referenceOf(color_));
  }
}

// The pane's kind follows the colour: the modifications of a role, or the picker.
void EffectColorEditor::rebuildPane() {
  const AppLocalizations& text = AppLocalizations::of(*this);
  // Remembers which kind was built: redraw compares it with the colour's kind, and the locale
  // callback picks the title by it.
  builderForReference_ = editsReference();
  ToolPanelBuilder::Params params;
  params.bounds = bounds_;
  params.triggerBuilder = [this] {
    auto* button = new AppIconButton({});
    button->setParams({.icon = new AppIcon({.icon = kPencil}), .onTap = [this, button] {
                         // A controller, when given, opens the pane for this button; without one
                         // the button looks up its own ToolPanel.
                         if (controller_) {
                           controller_->show(button);
                         } else {
                           ToolPanel::of(button)->show();
                         }
                       }});
    return button;
  };
  if (builderForReference_) {
    params.title = text.modifiedColorPaneTitle();
    params.width = 170;
    params.height = 290;
    params.builder = [this] {
      auto* panel =
          new ColorReferencePanel(engine_, scheme_, *referenceOf(color_),
                                  [this](const engine::ColorReference& r) { onReferenceChanged(r); });
      paneContent_ = panel;
      return panel;
    };
  } else {
    params.title = text.colorPaneTitle();
    // The colour is read when the builder runs, not here, so the picker starts from edits made in
    // between.
    params.builder = [this] {
      auto* panel = new ColorPanel(shownColor(), [this](const QColor& c) { onColorChanged(c); });
      paneContent_ = panel;
      return panel;
    };
  }
  auto* next = new ToolPanelBuilder(std::move(params));
  if (builder_) {
    // replaceWidget hands back the old layout item, which the caller owns and must delete; the old
    // widget itself is not deleted by this.
    delete layout()->replaceWidget(builder_, next);
    // Destruction waits for the event loop, so calls still running in the old pane can finish.
    // Until then it is hidden, as the layout no longer places it.
    builder_->deleteLater();
    builder_->hide();
  } else {
    layout()->addWidget(next);
  }
  builder_ = next;
}

}  // namespace glowmere
