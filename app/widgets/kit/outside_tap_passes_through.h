#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace glowmere {

// Closes a menu on a press outside it and hands that press on to the widget under the pointer,
// so an outside tap is never swallowed. A press on `opener` only closes the menu: pressing the
// button that opened it toggles it shut.
class OutsideTapPassesThrough : public QObject {
 public:
  OutsideTapPassesThrough(QMenu* menu, QWidget* opener);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* menu_;
  QPointer<QWidget> opener_;
};

}  // namespace glowmere
