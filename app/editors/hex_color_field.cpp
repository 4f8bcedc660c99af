#include "editors/hex_color_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include "data/color_conversion.h"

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
  box_ = new AppTextBox({.inputFormatter = new HexFormatter(this), .contentPadding = kPadding});
  box_->setText(ColorConversion::toHex(color));
  box_->field()->installEventFilter(this);
  setFocusProxy(box_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box_);
}

void HexColorField::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  box_->setText(ColorConversion::toHex(color));
}

bool HexColorField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_->field()) {
    if (event->type() == QEvent::FocusIn) {
      // After the press that gave the focus has placed the cursor.
      auto* line = static_cast<QLineEdit*>(box_->field());
      QTimer::singleShot(0, line, [line] { line->selectAll(); });
    } else if (event->type() == QEvent::FocusOut) {
      const QString text = completed(box_->text());
      box_->setText(text);
      onChanged_(ColorConversion::fromHex(text));
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace glowmere
