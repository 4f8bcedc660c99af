/*
 * Paints error marks beside the lines an editor shows. Each repaint computes them afresh:
 * displayedLines queries the editor, marksFor pairs the result with the error table, and
 * paintEvent fills the rectangles. No marks are stored, so a change of table, line count or view
 * only has to call update(). Document lines are 0-based in the editor and 1-based in the table.
 */
#include "kit/code_editor/error_indicator.h"

#include <Qsci/qsciscintilla.h>

#include <QPainter>
#include <utility>

namespace glowmere {

namespace {

// The mark leaves 6 above and 2 below it within its line.
constexpr int kTopInset = 6;
constexpr int kBottomInset = 2;

}  // namespace

void CodeErrorLines::setErrors(QMap<int, QString> errors) {
  errors_ = std::move(errors);
  emit errorsChanged();
}

ErrorIndicator::ErrorIndicator(QsciScintilla* editor, CodeErrorLines* errorLines, QWidget* parent)
    : QWidget(parent), editor_(editor) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedWidth(kWidth);
  setErrorLines(errorLines);
  connect(editor_, &QsciScintilla::linesChanged, this, qOverload<>(&QWidget::update));
  connect(editor_, &QsciScintilla::SCN_UPDATEUI, this, qOverload<>(&QWidget::update));
}

void ErrorIndicator::setErrorLines(CodeErrorLines* errorLines) {
  // Without this the former table would go on triggering repaints. On the first call the
  // connection is still empty and nothing happens.
  disconnect(errorsConnection_);
  errorLines_ = errorLines;
  errorsConnection_ =
      connect(errorLines_, &CodeErrorLines::errorsChanged, this, qOverload<>(&QWidget::update));
  update();
}

QList<DisplayedLine> ErrorIndicator::displayedLines() const {
  QList<DisplayedLine> lines;
  const int lineCount = int(editor_->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
  const int firstVisible = int(editor_->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  // The first visible line counts rows on screen, which differ from document lines once text is
  // folded or wrapped.
  int line = int(editor_->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, firstVisible));
  while (line < lineCount) {
    const long start = editor_->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    // Negative when a wrapped line begins above the view.
    const int top = int(editor_->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, start));
    if (top >= height()) break;
    const int rows = int(editor_->SendScintilla(QsciScintilla::SCI_WRAPCOUNT, line));
    const int rowHeight = int(editor_->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line));
    int next = line + 1;
    while (next < lineCount && !editor_->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, next)) ++next;
    lines.append({line, next - line, top, rows * rowHeight});
    line = next;
  }
  return lines;
}

QList<ErrorMark> ErrorIndicator::marks() const {
  // The caller may delete its table before the editor.
  if (!errorLines_) return {};
  return marksFor(displayedLines(), errorLines_->errors());
}

QList<ErrorMark> ErrorIndicator::marksFor(const QList<DisplayedLine>& lines,
                                          const QMap<int, QString>& errors) {
  QList<ErrorMark> marks;
  if (lines.isEmpty()) return marks;
  int index = lines.first().firstLine;
  for (const DisplayedLine& displayed : lines) {
    // Looks up only the first document line of an entry. One that starts at index 4 and stands for
    // 4 lines checks key 5, and the following one, at index 8, checks key 9. The entries must
    // therefore be in order and without gaps.
    if (errors.contains(index + 1)) {
      marks.append({index + 1, QRect(0, displayed.top + kTopInset, kWidth,
                                     displayed.height - kTopInset - kBottomInset)});
    }
    index += displayed.lineCount;
  }
  return marks;
}

void ErrorIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  for (const ErrorMark& mark : marks()) painter.fillRect(mark.rect, QColor::fromRgba(kColor));
}

}  // namespace glowmere
