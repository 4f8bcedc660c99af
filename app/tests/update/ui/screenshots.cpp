/*
 * Grabs a dialog's box as an image and checks how dialogs look: whether the background is dark and
 * where the primary button sits.
 */
#include "screenshots.h"

#include <QDir>
#include <algorithm>
#include <vector>

#include "kit/widgets/app_button.h"
#include "kit/widgets/dialog_buttons.h"

namespace glowmere::update::testing_support {

QImage screenshotOf(const AppDialog& dialog, const QString& name) {
  const QImage image = dialog.box()->grab().toImage();
  const QString folder = QStringLiteral(UPDATE_UI_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

bool hasDarkBackground(const QImage& image) {
  // Four points just inside the margin of 20, clear of the rounded corners and of the content.
  const int x = 6;
  // In a box of 420 by 200 the points are (6, 100), (413, 100), (210, 6) and (210, 193).
  const int y = image.height() / 2;
  for (const QPoint point : {QPoint(x, y), QPoint(image.width() - 1 - x, y), QPoint(image.width() / 2, 6),
                             QPoint(image.width() / 2, image.height() - 7)}) {
    const QColor colour = image.pixelColor(point);
    // The alpha test rejects see-through pixels, whose colour values may be dark without anything
    // having been drawn there.
    if (colour.alpha() < 250 || colour.red() > 0x40 || colour.green() > 0x40 || colour.blue() > 0x40)
      return false;
  }
  return true;
}

bool primaryButtonIsLeftmost(const AppDialog& dialog) {
  const auto* row = dialog.findChild<DialogButtons*>();
  if (row == nullptr) return true;
  std::vector<const AppButton*> buttons;
  for (const AppButton* button : row->findChildren<AppButton*>()) {
    // Hidden buttons are skipped, since one could still lie furthest left.
    if (button->isVisible()) buttons.push_back(button);
  }
  const bool hasPrimary = std::any_of(buttons.begin(), buttons.end(), [](const AppButton* button) {
    return button->params().style == AppButtonStyle::primary;
  });
  if (!hasPrimary) return true;
  // The list cannot be empty here, because a primary button was found in it, so the iterator may
  // be dereferenced. Positions are compared, not the order of creation, which may differ.
  const auto leftmost = std::min_element(
      buttons.begin(), buttons.end(),
      [](const AppButton* a, const AppButton* b) { return a->geometry().x() < b->geometry().x(); });
  return (*leftmost)->params().style == AppButtonStyle::primary;
}

}  // namespace glowmere::update::testing_support
