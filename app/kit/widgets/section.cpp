/*
 * Builds a title row with its actions above a child, in a column without outer margins, and keeps
 * the title label so that its text can change later.
 */
#include "kit/widgets/section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/theme/app_material.h"
#include "kit/widgets/app_label.h"

namespace glowmere {

Section::Section(const QString& title, const std::vector<QWidget*>& actions, QWidget* child, QWidget* parent)
    : QWidget(parent) {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  title_ = plainLabel(title);
  title_->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  header->addWidget(title_);
  header->addStretch(1);
  for (QWidget* action : actions) header->addWidget(action);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The row is filled before it belongs to a widget; adding it here makes its label and actions
  // children of the section.
  column->addLayout(header);
  column->addWidget(child);
}

void Section::setTitle(const QString& title) {
  title_->setText(title);
}

}  // namespace glowmere
