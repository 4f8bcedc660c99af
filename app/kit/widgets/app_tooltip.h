#pragma once

#include <QString>
#include <QWidget>

namespace glowmere {

// A tool tip's text that shows `text` as it is: a tip takes a text that looks like markup for
// markup, so such a text is handed over escaped.
QString plainToolTip(const QString& text);

// Shows a tip for its child, above it where there is room; the message is plain text.
class AppTooltip : public QWidget {
  Q_OBJECT

 public:
  AppTooltip(const QString& message, QWidget* child, QWidget* parent = nullptr);
  const QString& message() const { return message_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QString message_;
};

}  // namespace glowmere
