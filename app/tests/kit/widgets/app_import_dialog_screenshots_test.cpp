/*
 * Opens the import dialog over a plain window for each combination of two window sizes, two
 * languages and two outcomes, checks that the message fits, and saves a picture. Choosers and
 * importers are fakes that finish without suspending, so no files are read. Each round closes its
 * dialog before the next one opens, since the dialog is looked up as the one currently open.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "dialog_test_support.h"
#include "kit/widgets/app_import_dialog.h"

// Pictures of the import dialog's error and summary in both languages, in a large and a small
// window, saved for review; each checks that its message line is shown whole.
namespace glowmere {
namespace {

// Answers with fixed paths in place of a file picker.
ImportDialogModel::FileChooser chooseFiles(QStringList paths) {
  return [paths]() -> QCoro::Task<std::optional<QStringList>> { co_return paths; };
}

struct ImportShot {
  const char* name;
  QStringList paths;
  ImportDialogModel::Importer importer;
};

TEST(AppImportDialogScreenshots, ErrorAndSummaryFitInBothLanguagesAndWindowSizes) {
  const QString longPath =
      "/home/someone/" + QString("exported-light-shows/").repeated(6) + "sunrise-over-the-bay.gmeffect";
  // The error carries a path with six repeated folders to strain the wrapping. In the summary "b"
  // replaces nothing, so of three imported files just "Sunrise a" and "Sunrise c" are named as
  // replaced.
  const ImportShot shots[] = {
      {"error",
       {longPath},
       [](const QString&) -> QCoro::Task<ImportOutcome> {
         co_return ImportOutcome{.error = "not an effect file: not JSON at byte 0: unexpected character"};
       }},
      {"summary",
       {"a", "b", "c"},
       [](const QString& path) -> QCoro::Task<ImportOutcome> {
         co_return ImportOutcome{.replaced =
                                     path == "b" ? std::nullopt : std::optional<QString>("Sunrise " + path)};
       }},
  };
  for (const QSize size : {QSize(1280, 720), QSize(500, 400)}) {
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::French, QLocale::France)}) {
      for (const ImportShot& shot : shots) {
        const QString file = QStringLiteral(KIT_SCREENSHOT_DIR "/import_%1_%2_%3x%4.png")
                                 .arg(shot.name, locale.name())
                                 .arg(size.width())
                                 .arg(size.height());
        SCOPED_TRACE(file.toStdString());
        auto window = std::make_unique<QWidget>();
        window->setLocale(locale);
        window->resize(size);
        window->show();
        ASSERT_TRUE(testing::exposed(window.get()));
        showAppImportDialog(
            window.get(), shot.importer, [] {}, chooseFiles(shot.paths));
        AppDialog* dialog = testing::openDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(testing::exposed(dialog));
        testing::settle();
        auto* content = dialog->findChild<AppImportDialog*>();
        ASSERT_NE(content, nullptr);
        QLabel* line = nullptr;
        for (QLabel* label : content->findChildren<QLabel*>()) {
          // The message line is recognised as the visible label with word wrap; if several
          // matched, the last would be taken.
          if (label->isVisible() && label->wordWrap()) line = label;
        }
        ASSERT_NE(line, nullptr);
        // Two conditions make the text whole: its widest unbreakable piece fits the width, and the
        // height needed after wrapping at that width is available.
        EXPECT_LE(line->minimumSizeHint().width(), line->width());
        EXPECT_LE(line->heightForWidth(line->width()), line->height());
        const QRect area = window->frameGeometry();
        // Grabbing the screen area instead of the window itself brings the dialog lying over it
        // into the picture.
        const QImage picture =
            window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        QDir().mkpath(QStringLiteral(KIT_SCREENSHOT_DIR));
        EXPECT_TRUE(picture.save(file));
        dialog->reject();
        testing::settle();
      }
    }
  }
}

}  // namespace
}  // namespace glowmere
