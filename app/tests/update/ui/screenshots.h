#pragma once

#include <QImage>
#include <QString>

#include "kit/widgets/app_dialog.h"

namespace glowmere::update::testing_support {

// The dialog's box as an image, also saved as "<name>.png" in the screenshot folder beside the
// test output, for review.
QImage screenshotOf(const AppDialog& dialog, const QString& name);

// Whether the box is drawn in the dark theme: its pixels inside the rounded corners, away from the
// content, are dark grey.
bool hasDarkBackground(const QImage& image);

// Whether the leftmost button of the dialog's row is its primary one; true without a primary button.
bool primaryButtonIsLeftmost(const AppDialog& dialog);

}  // namespace glowmere::update::testing_support
