#include "kit/markdown/app_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

namespace glowmere {

AppMarkdown::AppMarkdown(const QString& markdown, QWidget* parent)
    : AppMarkdown(markdown, AppMarkdownStyle::fromTheme(), parent) {}

AppMarkdown::AppMarkdown(const QString& markdown, AppMarkdownStyle style, QWidget* parent)
    : QTextEdit(parent), style_(std::move(style)) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The boxes of code blocks have the surface colour, so the view lets its parent show through.
  viewport()->setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Text, Qt::white);
  setPalette(colours);
  document()->setDocumentMargin(kPadding);
  AppMarkdownDocument::build(*document(), markdown, style_);
  // Building moved the view's cursor to the end, and the first show scrolls to the cursor.
  moveCursor(QTextCursor::Start);
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  frame.setLeftMargin(style_.horizontalPadding);
  frame.setRightMargin(style_.horizontalPadding);
  document()->rootFrame()->setFrameFormat(frame);
}

void AppMarkdown::paintEvent(QPaintEvent* event) {
  paintCodeBlockBoxes();
  paintRules();
  QTextEdit::paintEvent(event);
}

// A rule the view draws is a bar across the text width, centred in its empty block.
void AppMarkdown::paintRules() {
  if (!style_.ruleHeight) return;
  QPainter painter(viewport());
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const qreal left = style_.horizontalPadding;
  const qreal width = document()->textWidth() - 2 * left;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (!AppMarkdownDocument::isDrawnRule(block)) continue;
    const QRectF box = block.layout()->boundingRect().translated(block.layout()->position());
    const qreal height = *style_.ruleHeight;
    painter.fillRect(QRectF(left, box.center().y() - height / 2, width, height),
                     block.blockFormat().property(AppMarkdownDocument::kRuleColor).value<QColor>());
  }
}

// Each run of code-block lines gets one box reaching the padding beyond its text.
void AppMarkdown::paintCodeBlockBoxes() {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const qreal left = style_.horizontalPadding;
  const qreal width = document()->textWidth() - 2 * left;
  QTextBlock block = document()->begin();
  while (block.isValid()) {
    if (!AppMarkdownDocument::isCodeBlock(block)) {
      block = block.next();
      continue;
    }
    const QColor fill = block.blockFormat().property(AppMarkdownDocument::kCodeBlockFill).value<QColor>();
    const qreal top = block.layout()->position().y() - style_.codeBlockPadding;
    QTextBlock last = block;
    while (AppMarkdownDocument::isCodeBlock(last.next())) last = last.next();
    const QTextLayout* lastLayout = last.layout();
    const qreal bottom =
        lastLayout->position().y() + lastLayout->boundingRect().height() + style_.codeBlockPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(left, top, width, bottom - top), style_.codeBlockRadius,
                            style_.codeBlockRadius);
    block = last.next();
  }
}

}  // namespace glowmere
