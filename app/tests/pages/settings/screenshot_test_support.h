#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "kit/widgets/app_button.h"
#include "kit/widgets/elided_label.h"

namespace glowmere::testing {

// Saves the picture of `widget` as the PNG `file` for review and checks that it is dark and that
// it shows every text.
inline void shootScreen(QWidget* widget, const QString& file, const QStringList& texts) {
  QTest::qWait(50);
  const QImage image = widget->grab().toImage();
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(QFileInfo(file).path());
  EXPECT_TRUE(image.save(file)) << file.toStdString();
  const std::string name = QFileInfo(file).fileName().toStdString();
  // Inside the margin, where nothing is drawn over the background.
  const QColor background = QColor::fromRgba(image.pixel(3, image.height() / 2));
  EXPECT_EQ(background.alpha(), 255) << name;
  EXPECT_LT(background.lightnessF(), 0.3) << name;
  QStringList shown;
  for (QLabel* label : widget->findChildren<QLabel*>()) {
    if (label->isVisible()) shown << label->text();
  }
  for (ElidedLabel* label : widget->findChildren<ElidedLabel*>()) {
    if (label->isVisible()) shown << label->text();
  }
  for (AppButton* button : widget->findChildren<AppButton*>()) {
    if (button->isVisible()) shown << button->text();
  }
  for (const QString& text : texts) {
    EXPECT_TRUE(shown.contains(text))
        << name << ": " << text.toStdString() << " in " << shown.join('|').toStdString();
  }
}

}  // namespace glowmere::testing
