/*
 * Frames one child in a rounded, translucent surface whose fill and border depend on the variant.
 */
#include "kit/widgets/app_card.h"

#include "kit/widgets/wrap_child.h"

namespace glowmere {

AppCard::AppCard(QWidget* child, AppCardVariant variant, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("AppCard"));
  // The card's surface is tinted toward white, as the elevated look asks.
  const QString border = variant == AppCardVariant::outlined
                             ? QStringLiteral("1px solid rgba(255,255,255,40)")
                             : QStringLiteral("none");
  // Outlined shares the fainter fill with elevated and differs from it only by its border.
  const QString fill = variant == AppCardVariant::filled ? QStringLiteral("rgba(255,255,255,20)")
                                                         : QStringLiteral("rgba(255,255,255,12)");
  // The selector matches the object name set above, which keeps the fill and border off
  // differently named widgets inside.
  setStyleSheet(
      QStringLiteral("#AppCard { background: %1; border: %2; border-radius: 12px; }").arg(fill, border));
  wrapChild(this, child, QMargins(20, 20, 20, 20));
}

}  // namespace glowmere
