#pragma once

#include <QFrame>
#include <QWidget>

namespace glowmere {

enum class AppCardVariant { elevated, filled, outlined };

// A card holding its child inside 20 units of spacing.
class AppCard : public QFrame {
  Q_OBJECT

 public:
  AppCard(QWidget* child, AppCardVariant variant, QWidget* parent = nullptr);
};

}  // namespace glowmere
