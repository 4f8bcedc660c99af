/*
 * Starts an editor's column with the name row; a rename goes through edit, so it is stored and
 * reported like other changes.
 */
#include "editors/effect_parameter_view.h"

#include <QVBoxLayout>

#include "editors/parameter_name_row.h"

namespace glowmere {

QVBoxLayout* EffectParameterView::nameColumn(OnDelete onDelete) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  ParameterNameRow::Params name{.name = parameter_.name(), .onDelete = std::move(onDelete)};
  // Tests name.onDelete because the argument has been moved from.
  if (name.onDelete) name.onName = [this](const QString& text) { edit(parameter_.copyWithName(text)); };
  name_ = new ParameterNameRow(std::move(name));
  column->addWidget(name_);
  return column;
}

}  // namespace glowmere
