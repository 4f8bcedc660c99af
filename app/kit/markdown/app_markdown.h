#pragma once

#include <QString>
#include <QTextEdit>

#include "kit/markdown/app_markdown_document.h"

namespace glowmere {

// Shows markdown in the application's dark look: the theme's headline and body styles, code
// blocks in rounded boxes on the surface colour, and doubled-asterisk terms highlighted. The
// text scrolls vertically and can be selected.
class AppMarkdown : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr int kPadding = 8;

  explicit AppMarkdown(const QString& markdown, QWidget* parent = nullptr);
  // In another look than the theme's own, such as other heading styles, padding or rules.
  AppMarkdown(const QString& markdown, AppMarkdownStyle style, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintCodeBlockBoxes();
  void paintRules();

  AppMarkdownStyle style_;
};

}  // namespace glowmere
