#include <gtest/gtest.h>

#include <QRawFont>

#include "kit/theme/app_theme.h"
#include "kit/widgets/app_icon.h"

namespace glowmere {
namespace {

// The scene list draws these glyphs with the theme's face; a face without them draws boxes.
TEST(SceneListGlyphs, TheInstalledFaceHoldsTheAddAndPlayGlyphs) {
  const QRawFont face = QRawFont::fromFont(AppTheme::textStyle());
  ASSERT_TRUE(face.isValid());
  for (const char32_t glyph : {AppIcons::add, AppIcons::playArrow}) {
    SCOPED_TRACE(static_cast<unsigned>(glyph));
    EXPECT_TRUE(face.supportsCharacter(static_cast<uint>(glyph))) << face.familyName().toStdString();
  }
}

}  // namespace
}  // namespace glowmere
