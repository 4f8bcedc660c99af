#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "bridge/stand_in_fixture.h"
#include "editors/gl_driver_support.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/elided_label.h"
#include "pages/library/library_engine.h"
#include "pages/library/library_list_page.h"
#include "pages/library/library_list_panel.h"
#include "pages/page_harness.h"

namespace glowmere::testing {

using engine::testing::awaitTask;
using engine::testing::awaitVoid;

// File choosers answering what the test set, into a temporary folder, and remembering what they
// were asked.
class FolderFileChooser : public LibraryFileChooser {
 public:
  std::optional<QString> saveAnswer;
  std::optional<QStringList> openAnswer;
  QStringList suggestions;
  QStringList saveExtensions;
  QStringList openTitles;
  QStringList openExtensions;

  QCoro::Task<std::optional<QString>> saveFile(QWidget*, const QString& suggestedName,
                                               const QString& extension) override {
    suggestions << suggestedName;
    saveExtensions << extension;
    co_return saveAnswer;
  }
  QCoro::Task<std::optional<QStringList>> openFiles(QWidget*, const QString& title,
                                                    const QString& extension) override {
    openTitles << title;
    openExtensions << extension;
    co_return openAnswer;
  }
};

// The Library's lists on the engine stand-in with a fresh store, mounted in the page harness, and
// a temporary folder for exported files.
class LibraryStandIn : public engine::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    ASSERT_TRUE(folder_.isValid());
    // The effect editor's preview draws with GL; its driver stays loaded so the leak check can
    // read its frames.
    holdGlDriver();
  }
  void TearDown() override {
    closeDialogs();
    harness_.reset();
    settle();
    EXPECT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
    StandInTest::TearDown();
  }

  LibraryEngine engine() { return {api(), api(), api(), api(), api(), files_}; }

  // Mounts the page in the harness, without a guard of the harness's own.
  template <typename Page>
  Page* mount(Page* page, const QLocale& locale = QLocale(QLocale::English)) {
    harness_ = std::make_unique<PageHarness>(api(), locale);
    harness_->mount(page);
    harness_->clearGuard();
    return page;
  }

  static QStringList titles(LibraryListPage& page) {
    QStringList result;
    for (AppListTile* tile : page.panel()->tiles()) result << tile->findChild<ElidedLabel*>()->text();
    return result;
  }

  static void closeDialogs() {
    while (AppDialog* dialog = openDialog()) {
      dialog->reject();
      settle();
    }
  }

  void injectFailure(const char* operation, const QString& message) {
    api().wire().wire__qxroot__api__testing__inject_failure(api().platform().cst_encode_String(operation), 0,
                                                            api().platform().cst_encode_String(message));
  }

  QString path(const QString& name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  FolderFileChooser files_;
  std::unique_ptr<PageHarness> harness_;
};

}  // namespace glowmere::testing
