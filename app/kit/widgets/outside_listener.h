#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace glowmere {

// One pointer event as the listener reports it: the position in global logical pixels and the
// keyboard modifiers held at that moment.
struct OutsidePointerEvent {
  QPointF globalPosition;
  Qt::KeyboardModifiers modifiers;
};

// Sees the pointer over its child without claiming it: the widgets inside (and behind) still get
// every event, and once a pointer went down inside, the listener follows it wherever it moves
// until it goes up or the drag is cancelled (the listener hidden meanwhile).
class OutsideListener : public QWidget {
  Q_OBJECT

 public:
  using Callback = std::function<void(const OutsidePointerEvent&)>;
  struct Params {
    Callback onPointerDown;
    Callback onPointerMove;
    Callback onPointerUp;
    Callback onPointerCancel;
  };

  OutsideListener(Params params, QWidget* child, QWidget* parent = nullptr);
  ~OutsideListener() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool isInside(const QObject* object) const;

  Params params_;
  // The widget that took the press being followed; Qt sends the rest of that press to it.
  QPointer<QObject> grabber_;
  bool tracking_ = false;
  OutsidePointerEvent last_{};
};

}  // namespace glowmere
