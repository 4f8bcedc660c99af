/*
 * Holds one parameter and shows it in a view chosen by the kind in its variant. Edits made in the
 * view are stored in params_ and then passed to the owner's callback. Parameters from the owner
 * come in through setParameter, which keeps the view while the kind stays the same. A new scheme
 * rebuilds the view of a colour or palette, since those receive the scheme when they are
 * constructed.
 */
#include "editors/effect_parameter_editor.h"

#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "bridge/overloaded.h"
#include "editors/effect_boolean.h"
#include "editors/effect_parameter_color.h"
#include "editors/effect_parameter_numeric.h"
#include "editors/effect_parameter_palette.h"

namespace glowmere {

EffectParameterEditor::EffectParameterEditor(engine::EffectColorApi& engine, Params params, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  build();
}

void EffectParameterEditor::setParameter(const engine::EffectParameter& parameter) {
  // The kinds must be compared before params_ is overwritten. A float replaced by a float keeps
  // its view; a float replaced by an integer gets a new one, though both use the same view class.
  const bool sameKind = parameter.variant().index() == params_.parameter.variant().index();
  params_.parameter = parameter;
  if (sameKind) {
    view_->setParameter(parameter);
    return;
  }
  // The view may be the one whose control led here: it goes once that control's event is over.
  view_->hide();
  layout()->removeWidget(view_);
  view_->deleteLater();
  build();
}

void EffectParameterEditor::setScheme(const engine::EffectColorScheme& scheme) {
  if (scheme == params_.scheme) return;
  // Stored even when the current view does not show it, so a later change to a colour or palette
  // is built with the new scheme.
  params_.scheme = scheme;
  const bool showsScheme =
      std::holds_alternative<engine::EffectParameter_Color>(params_.parameter.variant()) ||
      std::holds_alternative<engine::EffectParameter_Palette>(params_.parameter.variant());
  if (!showsScheme) return;
  // Delivering a waiting edit may hand this row its new parameter, which the new view then shows.
  view_->flushReports();
  view_->hide();
  layout()->removeWidget(view_);
  view_->deleteLater();
  build();
}

void EffectParameterEditor::build() {
  const Params& p = params_;
  const auto report = [this](const engine::EffectParameter& parameter) {
    // Stored before the owner hears of the edit, so an owner that answers with setParameter or
    // setScheme finds the edited parameter here.
    params_.parameter = parameter;
    if (params_.onChanged) params_.onChanged(parameter);
  };
  // There is no catch-all handler, so a kind added to the variant does not compile until it is
  // given a view.
  view_ = std::visit(engine::Overloaded{
                         [&](const engine::EffectParameter_Boolean&) -> EffectParameterView* {
                           return new EffectBoolean(p.parameter, report, p.onDelete);
                         },
                         [&](const engine::EffectParameter_Float&) -> EffectParameterView* {
                           return new EffectParameterNumeric(p.parameter, report, p.onDelete);
                         },
                         [&](const engine::EffectParameter_Integer&) -> EffectParameterView* {
                           return new EffectParameterNumeric(p.parameter, report, p.onDelete);
                         },
                         [&](const engine::EffectParameter_Color&) -> EffectParameterView* {
                           return new EffectParameterColor(engine_, p.scheme, p.parameter, report, p.onDelete,
                                                           p.controller, p.bounds);
                         },
                         [&](const engine::EffectParameter_Palette&) -> EffectParameterView* {
                           // The palette view takes definition mode as an explicit flag, true
                           // exactly when a delete callback is set.
                           return new EffectParameterPalette(engine_, {.scheme = p.scheme,
                                                                       .parameter = p.parameter,
                                                                       .onChanged = report,
                                                                       .onDelete = p.onDelete,
                                                                       .editable = p.onDelete != nullptr,
                                                                       .controller = p.controller,
                                                                       .bounds = p.bounds});
                         },
                     },
                     p.parameter.variant());
  layout()->addWidget(view_);
}

}  // namespace glowmere
