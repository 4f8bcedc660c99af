#pragma once

#include <QObject>

namespace glowmere {

// Tells painters that what they show has changed (a new strip image, a new signal texture bound
// to their shaders), so they repaint without being rebuilt; carries no data.
class RepaintNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void notify() { emit changed(); }

 signals:
  void changed();
};

}  // namespace glowmere
