#pragma once

#include <QString>
#include <QWidget>

namespace glowmere {

// Shows a tip for its child, above it where there is room.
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
