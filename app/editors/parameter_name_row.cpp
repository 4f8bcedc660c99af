/*
 * Builds the row from the callbacks it is given: onName decides between a text box and a label,
 * onDelete whether there is a remove button. Exactly one of field_ and label_ is set, and setName
 * relies on that.
 */
#include "editors/parameter_name_row.h"

#include <QHBoxLayout>

#include <utility>

#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_text_box.h"

namespace glowmere {

ParameterNameRow::ParameterNameRow(Params params, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (params.onName) {
    field_ = new AppTextBox({.onChanged = std::move(params.onName)});
    field_->setText(params.name);
    row->addWidget(field_, 1);
  } else {
    label_ = new AppLabel({.text = params.name});
    row->addWidget(label_, 1);
  }
  // The layout makes each extra a child of this row, which then destroys it.
  for (QWidget* extra : params.extras) row->addWidget(extra);
  if (params.onDelete) {
    remove_ = new AppIconButton(
        {.icon = new AppIcon({.icon = AppIcons::remove}), .onTap = std::move(params.onDelete)});
    row->addWidget(remove_);
  }
}

void ParameterNameRow::setName(const QString& name) {
  if (field_) {
    // A name that comes back from the field's own report leaves the field alone.
    if (field_->text() != name) field_->setText(name);
  } else {
    label_->setParams({.text = name});
  }
}

}  // namespace glowmere
