/*
 * Lays out a name, two buttons and a gap in one row and fills them from the stored params. The
 * constructor, setParams and a locale change all end in apply(), which rewrites the children from
 * params_.
 */
#include "pages/editing_pattern/title_pane.h"

#include <QEvent>
#include <QHBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {

TitlePane::TitlePane(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      name_(new ElidedLabel(QString())),
      undo_(new AppButton({})),
      gap_(new QWidget()),
      save_(new AppButton({})) {
  auto* row = new QHBoxLayout(this);
  // In line with the edges of the panels below it, so that Save keeps off the window's edge.
  row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  row->setSpacing(0);
  // The stretch of 1 gives the name the spare width, so the buttons sit together at the far end.
  row->addWidget(name_, 1);
  row->addWidget(undo_);
  row->addWidget(gap_);
  row->addWidget(save_);
  apply();
}

void TitlePane::setParams(Params params) {
  params_ = std::move(params);
  apply();
}

void TitlePane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The button texts are translated, so they are read again here, while the callbacks come
  // unchanged from params_.
  if (event->type() == QEvent::LocaleChange) apply();
}

void TitlePane::apply() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  name_->setText(params_.name);
  undo_->setParams({texts.undo(), params_.onUndo, AppButtonStyle::primary});
  gap_->setFixedWidth(params_.gap);
  save_->setParams({texts.save(), params_.onSave, AppButtonStyle::primary});
}

}  // namespace glowmere
