/*
 * Shows Markdown as read-only text that can still be selected, with rounded boxes behind its code
 * blocks. The constructor sets up the view and has AppMarkdownDocument fill the document. Every
 * paint then walks that document for code blocks, draws their boxes and lets QTextEdit draw the
 * text on top.
 */
#include "widgets/markdown/app_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace glowmere {

AppMarkdown::AppMarkdown(const QString& markdown, QWidget* parent)
    : QTextEdit(parent), style_(AppMarkdownStyle::fromTheme()) {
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
}

void AppMarkdown::paintEvent(QPaintEvent* event) {
  // The boxes must come first, or they would cover the text. Their painter has ended by the time
  // QTextEdit opens its own on the same viewport.
  paintCodeBlockBoxes();
  QTextEdit::paintEvent(event);
}

// Each run of code-block lines gets one box reaching the padding beyond its text.
void AppMarkdown::paintCodeBlockBoxes() {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  // Block positions are document coordinates: scrolled down by 50, a block at y 120 is drawn at
  // 70.
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const qreal left = document()->documentMargin();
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
    // With a padding of 8, lines reaching from 100 to 156 get a box from 92 to 164.
    const qreal bottom =
        lastLayout->position().y() + lastLayout->boundingRect().height() + style_.codeBlockPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(left, top, width, bottom - top), style_.codeBlockRadius,
                            style_.codeBlockRadius);
    // Going on after the run keeps its later lines from getting boxes of their own.
    block = last.next();
  }
}

}  // namespace glowmere
