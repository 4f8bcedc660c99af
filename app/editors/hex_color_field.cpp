#include "editors/hex_color_field.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <utility>

#include "editors/color_conversion.h"

namespace glowmere {

namespace {

constexpr int kDigits = 6;
// Narrow at the sides: the six digits fit the narrowest field the editors give it, 70 wide.
constexpr QMargins kPadding{6, 10, 6, 10};

// Keeps hex digits only, upper-cased, at most six; the cursor stays after the same digits.
class HexFormatter : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    QString kept;
    int keptBeforeCursor = 0;
    for (int i = 0; i < input.size(); ++i) {
      const QChar c = input[i];
      if (!isHexDigit(c) || kept.size() == kDigits) continue;
      kept.append(c.toUpper());
      if (i < pos) ++keptBeforeCursor;
    }
    input = kept;
    pos = keptBeforeCursor;
    return Acceptable;
  }

 private:
  static bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  }
};

// While the field has the focus: a press on a widget other than the field, which would keep the
// focus where it is, takes the focus from the field. A press on a widget that takes the focus has
// moved it already.
class PressElsewhere : public QObject {
 public:
  explicit PressElsewhere(QWidget* line) : QObject(line), line_(line) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* pressed = qobject_cast<QWidget*>(watched);
      if (pressed && line_->hasFocus() && pressed != line_ && !line_->isAncestorOf(pressed))
        line_->clearFocus();
    }
    return false;
  }

 private:
  QWidget* line_;
};

}  // namespace

QString HexColorField::completed(const QString& text) {
  QString digits = text;
  if (digits.size() == 3) {
    const QString short3 = digits;
    digits.clear();
    for (const QChar c : short3) digits.append(c).append(c);
  }
  return digits.leftJustified(kDigits, u'0', true);
}

HexColorField::HexColorField(const QColor& color, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), color_(color), onChanged_(std::move(onChanged)) {
  box_ = new AppTextBox({.inputFormatter = new HexFormatter(this),
                         .contentPadding = kPadding,
                         .onChanged = [this](const QString&) { typed(); },
                         .onSubmitted = [this](const QString&) { report(); }});
  box_->setText(ColorConversion::toHex(color));
  box_->field()->installEventFilter(this);
  pressElsewhere_ = new PressElsewhere(box_->field());
  setFocusProxy(box_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box_);
}

HexColorField::~HexColorField() {
  stopWaiting();
}

void HexColorField::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  stopWaiting();
  box_->setText(ColorConversion::toHex(color));
}

void HexColorField::typed() {
  if (holder_) return;
  holder_ = PendingReports::nearest(this);
  if (holder_) holder_->add(this);
}

void HexColorField::stopWaiting() {
  if (holder_) std::exchange(holder_, nullptr)->remove(this);
}

void HexColorField::report() {
  stopWaiting();
  const QString text = completed(box_->text());
  box_->setText(text);
  // Leaving the field with the colour it was given, typed back or untouched, is no edit.
  if (text == ColorConversion::toHex(color_)) return;
  color_ = ColorConversion::fromHex(text);
  onChanged_(color_);
}

void HexColorField::flush() {
  report();
}

void HexColorField::cancel() {
  stopWaiting();
  box_->setText(ColorConversion::toHex(color_));
}

bool HexColorField::eventFilter(QObject* watched, QEvent* event) {
  QWidget* line = box_->field();
  if (watched == line) {
    if (event->type() == QEvent::FocusIn) {
      // After the press that gave the focus has placed the cursor.
      auto* edit = static_cast<QLineEdit*>(line);
      QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
      // A press on something that takes no focus leaves the field too.
      qApp->installEventFilter(pressElsewhere_);
    } else if (event->type() == QEvent::FocusOut) {
      qApp->removeEventFilter(pressElsewhere_);
      report();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace glowmere
