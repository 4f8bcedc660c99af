#include "pages/library/export_save_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <vector>

#include "widgets/kit/dialog_test_support.h"
#include "widgets/kit/plain_text_support.h"

namespace glowmere::testing {
namespace {

constexpr int kChooserWait = 10000;

// The save chooser on a folder holding `present`, with `typed` in its name field.
class ExportSaveDialogTest : public ::testing::Test {
 protected:
  void open(const QStringList& present, const QString& typed, const QString& extension) {
    ASSERT_TRUE(folder_.isValid());
    for (const QString& name : present) {
      QFile file(folder_.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dialog_ = std::make_unique<ExportSaveDialog>(nullptr, QString(), extension);
    dialog_->setDirectory(folder_.path());
    dialog_->selectFile(typed);
    dialog_->show();
    ASSERT_TRUE(exposed(dialog_.get()));
  }

  // Accepts the chooser's answer and answers a replace question with `button`, from whichever event
  // loop shows it; the question's text, none when the chooser asked nothing.
  std::optional<QString> acceptAnswering(QMessageBox::StandardButton button) {
    std::optional<QString> asked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = dialog_->findChild<QMessageBox*>();
      if (asked || !box || !box->isVisible()) return;
      QStringList shown;
      for (const QLabel* label : box->findChildren<QLabel*>()) shown << testing::shownText(*label);
      asked = shown.join(QLatin1Char('|'));
      box->button(button)->click();
    });
    poll.start(10);
    dialog_->accept();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return asked || dialog_->result() == QDialog::Accepted; }, kChooserWait))
        << "the chooser neither asked nor chose";
    // An answered question goes before the chooser takes the next answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->findChild<QMessageBox*>(); }, kChooserWait));
    return asked;
  }

  void removeFiles() const {
    for (const QString& name : QDir(folder_.path()).entryList(QDir::Files))
      QFile::remove(folder_.filePath(name));
  }

  QTemporaryDir folder_;
  std::unique_ptr<ExportSaveDialog> dialog_;
};

// The chooser asks before it replaces the file the export writes, whatever suffix or case the
// typed name has, and only then: a file of the typed name alone asks nothing. The question shows
// the name as it is; No keeps the chooser open, Yes chooses that file.
TEST_F(ExportSaveDialogTest, AsksBeforeReplacingTheFileWrittenAndOnlyThen) {
  struct Row {
    const char* why;
    QStringList present;
    QString typed;
    QString extension;
    // The file the chooser answers.
    QString written;
    bool asked;
  };
  const std::vector<Row> rows{
      {"another suffix gets the extension",
       {"notes.txt.gmeffect"},
       "notes.txt",
       "gmeffect",
       "notes.txt.gmeffect",
       true},
      {"an upper-case extension is the extension",
       {"Up.GMEFFECT"},
       "Up.GMEFFECT",
       "gmeffect",
       "Up.GMEFFECT",
       true},
      {"a bare name gets the extension", {"summer.gmeffect"}, "summer", "gmeffect", "summer.gmeffect", true},
      {"a mix with a dotted name", {"show.v2.gmmix"}, "show.v2", "gmmix", "show.v2.gmmix", true},
      {"a mix in mixed case", {"Show.GmMix"}, "Show.GmMix", "gmmix", "Show.GmMix", true},
      {"a name taken for markup",
       {kMarkupName + ".gmeffect"},
       kMarkupName,
       "gmeffect",
       kMarkupName + ".gmeffect",
       true},
      {"the typed name is another file", {"notes.txt"}, "notes.txt", "gmeffect", "notes.txt.gmeffect", false},
      {"an upper-case extension writes no second file",
       {"Up.GMEFFECT.gmeffect"},
       "Up.GMEFFECT",
       "gmeffect",
       "Up.GMEFFECT",
       false},
      {"an empty folder", {}, "summer", "gmeffect", "summer.gmeffect", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    open(row.present, row.typed, row.extension);
    const std::optional<QString> refused = acceptAnswering(QMessageBox::No);
    if (row.asked) {
      ASSERT_TRUE(refused.has_value()) << "replaced without asking";
      EXPECT_TRUE(refused->contains(row.written + QStringLiteral(" already exists.")))
          << refused->toStdString();
      EXPECT_TRUE(dialog_->isVisible());
      EXPECT_NE(dialog_->result(), QDialog::Accepted);
      EXPECT_TRUE(acceptAnswering(QMessageBox::Yes).has_value());
    } else {
      EXPECT_EQ(refused, std::nullopt);
    }
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->chosenFile(), folder_.filePath(row.written));
    removeFiles();
  }
}

}  // namespace
}  // namespace glowmere::testing
