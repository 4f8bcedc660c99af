#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace glowmere::testing {

// A name that shows in huge red letters wherever it is taken for markup.
inline const QString kMarkupName = QStringLiteral("<b><font color=red size=7>BIG");

// What a label puts on screen: its text as it is, or what is left of it once the markup is laid out.
inline QString shownText(const QLabel& label) {
  QTextDocument document;
  switch (label.textFormat()) {
    case Qt::PlainText:
      return label.text();
    case Qt::MarkdownText:
      document.setMarkdown(label.text());
      return document.toPlainText();
    case Qt::AutoText:
      if (!Qt::mightBeRichText(label.text())) return label.text();
      break;
    case Qt::RichText:
      break;
  }
  document.setHtml(label.text());
  return document.toPlainText();
}

// Every label in `root` (itself included) that holds `text` shows it as it is, and one at least
// does: text taken for markup would lose its tags on screen.
inline ::testing::AssertionResult showsAsItIs(const QWidget& root, const QString& text) {
  QList<QLabel*> labels = root.findChildren<QLabel*>();
  if (auto* self = qobject_cast<QLabel*>(const_cast<QWidget*>(&root))) labels.prepend(self);
  int showing = 0;
  for (const QLabel* label : labels) {
    const QString shown = shownText(*label);
    if (shown.contains(text)) {
      ++showing;
    } else if (label->text().contains(text)) {
      return ::testing::AssertionFailure() << "a label shows \"" << shown.toStdString() << "\" for \""
                                           << label->text().toStdString() << "\"";
    }
  }
  if (showing == 0) return ::testing::AssertionFailure() << "no label shows \"" << text.toStdString() << "\"";
  return ::testing::AssertionSuccess();
}

// The tool tip on screen, none when no tip shows.
inline QLabel* shownToolTip() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible()) {
      return qobject_cast<QLabel*>(widget);
    }
  }
  return nullptr;
}

// Asks `widget` for its tool tip, as hovering does, and checks that the tip shows `text` as it is.
inline ::testing::AssertionResult showsToolTipAsItIs(QWidget& widget, const QString& text) {
  QToolTip::hideText();
  const QPoint centre = widget.rect().center();
  QHelpEvent event(QEvent::ToolTip, centre, widget.mapToGlobal(centre));
  QApplication::sendEvent(&widget, &event);
  if (!QTest::qWaitFor([] { return shownToolTip() != nullptr; }, 10000)) {
    return ::testing::AssertionFailure() << "no tool tip showed";
  }
  ::testing::AssertionResult result = showsAsItIs(*shownToolTip(), text);
  QToolTip::hideText();
  return result;
}

}  // namespace glowmere::testing
