#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>

class QsciScintilla;

namespace glowmere {

// The lines that have an error, 1-based, with their messages. Only the presence of a line
// matters to the editor; the messages are the caller's.
class CodeErrorLines : public QObject {
  Q_OBJECT

 public:
  explicit CodeErrorLines(QObject* parent = nullptr) : QObject(parent) {}

  const QMap<int, QString>& errors() const { return errors_; }
  // Replaces the whole table.
  void setErrors(QMap<int, QString> errors);

 signals:
  void errorsChanged();

 private:
  QMap<int, QString> errors_;
};

// One line as the editor shows it: a document line, or a folded block that stands for all of
// its lines.
struct DisplayedLine {
  int firstLine = 0;  // 0-based document line
  int lineCount = 1;
  int top = 0;
  int height = 0;
};

// A red mark on a displayed line whose document line has an error.
struct ErrorMark {
  int line = 0;  // 1-based, as in the error table
  QRect rect;
};

// The bar left of the line numbers that marks every displayed line with an error. It sits over
// the editor's first margin and reads the displayed lines from the editor when it paints, so its
// marks follow scrolling and folding.
class ErrorIndicator : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 5;
  static constexpr QRgb kColor = 0xFFF44336;

  ErrorIndicator(QsciScintilla* editor, CodeErrorLines* errorLines, QWidget* parent);

  // Moves the bar to another table.
  void setErrorLines(CodeErrorLines* errorLines);
  CodeErrorLines* errorLines() const { return errorLines_; }

  // The lines the editor shows now, from the first one in view to the bottom of the bar.
  QList<DisplayedLine> displayedLines() const;
  // The marks painted now.
  QList<ErrorMark> marks() const;

  // Walks the displayed lines from the document line of the first one, advancing by the number
  // of document lines each stands for, and marks those whose line has an error.
  static QList<ErrorMark> marksFor(const QList<DisplayedLine>& lines, const QMap<int, QString>& errors);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QsciScintilla* editor_;
  QPointer<CodeErrorLines> errorLines_;
  QMetaObject::Connection errorsConnection_;
};

}  // namespace glowmere
