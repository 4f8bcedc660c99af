#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>
#include <variant>

#include "gallery/layout_faults.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/dialog_test_support.h"
#include "update/ui/app_update_dialog.h"
#include "update_ui_fixture.h"

namespace glowmere::update::testing_support {
namespace {

// The update dialog as a check finds a release, in both languages at the largest and the smallest
// window: the rows of the page gallery that need the update client's release server. Shots go
// beside the gallery's.
class UpdateDialogGallery : public UpdateUiTest {
 protected:
  static void SetUpTestSuite() { AppMaterial::install(*qApp); }
};

TEST_F(UpdateDialogGallery, TheOfferedReleaseAtBothWindowSizesInBothLanguages) {
  struct Language {
    const char* name;
    QLocale locale;
  };
  QStringList faults;
  for (const Language& language :
       {Language{"en", QLocale(QLocale::English)}, Language{"fr", QLocale(QLocale::French)}}) {
    closeAllDialogs();
    window_.reset();
    glowmere::testing::settle();
    QFile::remove(folders_.data() + QStringLiteral("/glowmere/verna_lift/pending-install-stable.json"));
    release_.publishOn(server_);
    showWindow(language.locale, testOptions());
    ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(startedController().state()));
    ASSERT_TRUE(QTest::qWaitFor([] { return updateDialog() != nullptr; }, 5000));
    for (const QSize size : {QSize(1280, 720), QSize(500, 400)}) {
      const QString row =
          QStringLiteral("update_available %1x%2 %3").arg(size.width()).arg(size.height()).arg(language.name);
      SCOPED_TRACE(row.toStdString());
      window_->resize(size);
      AppDialog* dialog = updateDialog();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == size && dialog->size() == size; }, 5000));
      glowmere::testing::settle();
      QImage image = window_->grab().toImage();
      QPainter(&image).drawImage(0, 0, dialog->grab().toImage());
      QDir().mkpath(QStringLiteral(GALLERY_SCREENSHOT_DIR));
      EXPECT_TRUE(image.save(QStringLiteral(GALLERY_SCREENSHOT_DIR "/update_available_%1x%2_%3.png")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(language.name)));
      std::vector<glowmere::testing::LayoutFault> found = glowmere::testing::findLayoutFaults(dialog);
      for (auto& fault : glowmere::testing::findDialogBoxFaults(dialog->box(), window_.get()))
        found.push_back(fault);
      for (const auto& fault : found)
        faults << row + QStringLiteral(": ") + fault.widget + QLatin1Char(' ') + fault.fault;
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

}  // namespace
}  // namespace glowmere::update::testing_support
