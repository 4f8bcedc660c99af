/*
 * Wraps either a QLineEdit or a QPlainTextEdit, picked once in the constructor from maxLines; the
 * other pointer stays null and the methods branch on it. User edits of both kinds run through
 * changed(), which hands the whole text to onChanged. Text set from code goes unreported, by a
 * different means for each kind of field.
 */
#include "kit/widgets/app_text_box.h"

#include <QVBoxLayout>

#include "kit/theme/app_theme.h"

namespace glowmere {

// A read-only field counts as not editable, and a null widget gives false, since qobject_cast
// passes null through.
bool isEditableTextField(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return !rich->isReadOnly();
  return false;
}

AppTextBox::AppTextBox(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  if (params_.maxLines == 1) {
    line_ = new QLineEdit;
    if (params_.maxLength) line_->setMaxLength(*params_.maxLength);
    if (params_.inputFormatter) line_->setValidator(params_.inputFormatter);
    // textEdited, unlike textChanged, stays quiet on setText(), so the single-line box needs no
    // flag.
    connect(line_, &QLineEdit::textEdited, this, &AppTextBox::changed);
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (params_.onSubmitted) params_.onSubmitted(line_->text());
    });
    field_ = line_;
  } else {
    lines_ = new QPlainTextEdit;
    lines_->setTabChangesFocus(true);
    connect(lines_, &QPlainTextEdit::textChanged, this, &AppTextBox::changed);
    field_ = lines_;
  }
  setHintText(params_.hintText.value_or(QString()));
  field_->setFont(params_.style.value_or(AppTheme::textStyle()));
  const QString fill = params_.borderless
                           ? QStringLiteral("transparent")
                           : QColor::fromRgba(AppTheme::backgroundColorD1()).name(QColor::HexArgb);
  // A style sheet lists padding as top, right, bottom, left, while QMargins starts at the left;
  // the arguments keep the style sheet's order.
  field_->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 4px;"
                                       " padding: %2px %3px %4px %5px; color: white;")
                            .arg(fill)
                            .arg(params_.contentPadding.top())
                            .arg(params_.contentPadding.right())
                            .arg(params_.contentPadding.bottom())
                            .arg(params_.contentPadding.left()));
  setFocusProxy(field_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
}

QString AppTextBox::text() const {
  return line_ ? line_->text() : lines_->toPlainText();
}

void AppTextBox::setText(const QString& text) {
  if (line_) {
    line_->setText(text);
  } else {
    // setPlainText() emits textChanged before it returns, so the flag has to be up around the
    // call.
    settingText_ = true;
    lines_->setPlainText(text);
    settingText_ = false;
  }
}

void AppTextBox::setHintText(const QString& text) {
  if (line_) {
    line_->setPlaceholderText(text);
  } else {
    lines_->setPlaceholderText(text);
  }
}

void AppTextBox::changed() {
  if (settingText_) return;
  // QPlainTextEdit has no length limit of its own. With a limit of 5, "abcdef" is cut to "abcde";
  // the nested call reports that, and the return below keeps this one from reporting it again.
  if (lines_ && params_.maxLength && lines_->toPlainText().size() > *params_.maxLength) {
    // Cutting the text re-enters through textChanged, which then reports the cut text.
    QTextCursor cursor = lines_->textCursor();
    lines_->setPlainText(lines_->toPlainText().left(*params_.maxLength));
    cursor.setPosition(std::min<int>(cursor.position(), *params_.maxLength));
    lines_->setTextCursor(cursor);
    return;
  }
  if (params_.onChanged) params_.onChanged(text());
}

void AppTextBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing takes the focus; a box hidden and shown again leaves it where it is.
  if (params_.autofocus && !focusedOnce_) {
    focusedOnce_ = true;
    field_->setFocus();
  }
}

}  // namespace glowmere
