#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace glowmere {

// Closes a menu on a press outside it and hands that press on to the widget under the pointer,
// so an outside tap is never swallowed. A press on `opener` only closes the menu: pressing the
// button that opened it toggles it shut.
//
// The widget under the pointer is found in the window the press arrived at when that is another
// window of the application (the toolkit hands such a press to the open menu): asking the window
// system instead would name whatever window lies on top at that point, which may belong to another
// program, and the press would be lost. Only a press that arrived at the menu's own window (the
// menu holds the pointer) is placed by the window system.
class OutsideTapPassesThrough : public QObject {
 public:
  OutsideTapPassesThrough(QMenu* menu, QWidget* opener);
  ~OutsideTapPassesThrough() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* widgetUnder(const QPointF& global, const QWindow* arrivedAt) const;

  QMenu* menu_;
  QPointer<QWidget> opener_;
  // The window of the application that received the press now being handled, if any.
  QPointer<QWindow> pressedWindow_;
};

}  // namespace glowmere
