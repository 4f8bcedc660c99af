#include "pages/library/export_save_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/plain_text_support.h"

namespace glowmere::testing {
namespace {

constexpr int kChooserWait = 10000;

// How the replace question is answered: Enter must not replace, so it is followed by Escape.
enum class Answer { kCancel, kEnterThenEscape, kReplace };

// What the replace question shows in a language.
struct Wording {
  QString title;
  // What follows the file name.
  QString questionEnd;
  QString cancel;
  QString replace;
};

Wording wordingIn(QLocale::Language language) {
  if (language == QLocale::French) {
    return {QStringLiteral("Remplacer le fichier"),
            QStringLiteral(" existe déjà. Voulez-vous le remplacer ?"), QStringLiteral("Annuler"),
            QStringLiteral("Remplacer")};
  }
  return {QStringLiteral("Replace File"), QStringLiteral(" already exists. Do you want to replace it?"),
          QStringLiteral("Cancel"), QStringLiteral("Replace")};
}

// The save chooser over a window in `language`, on a folder holding `present`, with `typed` in its
// name field.
class ExportSaveDialogTest : public ::testing::Test {
 protected:
  void open(const QStringList& present, const QString& typed, const QString& extension,
            QLocale::Language language) {
    ASSERT_TRUE(folder_.isValid());
    for (const QString& name : present) {
      QFile file(folder_.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    window_.setLocale(QLocale(language));
    wording_ = wordingIn(language);
    dialog_ = std::make_unique<ExportSaveDialog>(&window_, QString(), extension);
    dialog_->setDirectory(folder_.path());
    dialog_->selectFile(typed);
    dialog_->show();
    ASSERT_TRUE(exposed(dialog_.get()));
  }

  // Accepts the chooser's answer and gives a replace question `answer`, from whichever event loop
  // shows it; the question's title and text, none when the chooser asked nothing.
  std::optional<QString> acceptAnswering(Answer answer) {
    std::optional<QString> asked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* alert = dialog_->findChild<AppDialog*>();
      if (asked || !alert || !alert->isVisible()) return;
      QStringList shown;
      for (const QLabel* label : alert->findChildren<QLabel*>()) shown << testing::shownText(*label);
      asked = shown.join(QLatin1Char('|'));
      if (answer == Answer::kEnterThenEscape) {
        pressEnter(alert);
        QTest::keyClick(alert, Qt::Key_Escape);
        return;
      }
      const QString label = answer == Answer::kReplace ? wording_.replace : wording_.cancel;
      AppButton* button = buttonLabelled(alert, label);
      if (!button) {
        ADD_FAILURE() << "the question has no button " << label.toStdString();
        alert->reject();
        return;
      }
      button->click();
    });
    poll.start(10);
    dialog_->accept();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return asked || dialog_->result() == QDialog::Accepted; }, kChooserWait))
        << "the chooser neither asked nor chose";
    // An answered question goes before the chooser takes the next answer; the answer reaches the
    // chooser in the event loop's next turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->findChild<AppDialog*>(); }, kChooserWait));
    settle();
    return asked;
  }

  void removeFiles() const {
    for (const QString& name : QDir(folder_.path()).entryList(QDir::Files))
      QFile::remove(folder_.filePath(name));
  }

  QTemporaryDir folder_;
  // The application's window the chooser opens over; it outlives the chooser.
  QWidget window_;
  Wording wording_;
  std::unique_ptr<ExportSaveDialog> dialog_;
};

// The chooser asks before it replaces the file the export writes, whatever suffix or case the
// typed name has, and only then: a file of the typed name alone asks nothing. The question is in
// the window's language and shows the name as it is; Cancel, Enter and Escape keep the chooser
// open, Replace chooses that file.
TEST_F(ExportSaveDialogTest, AsksBeforeReplacingTheFileWrittenAndOnlyThen) {
  struct Row {
    const char* why;
    QStringList present;
    QString typed;
    QString extension;
    // The file the chooser answers.
    QString written;
    bool asked;
    QLocale::Language language = QLocale::English;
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
      {"a French window asks in French",
       {"nuit.gmeffect"},
       "nuit",
       "gmeffect",
       "nuit.gmeffect",
       true,
       QLocale::French},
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
    open(row.present, row.typed, row.extension, row.language);
    if (row.asked) {
      const QString question = wording_.title + QLatin1Char('|') + row.written + wording_.questionEnd;
      for (const Answer refusal : {Answer::kCancel, Answer::kEnterThenEscape}) {
        SCOPED_TRACE(refusal == Answer::kCancel ? "Cancel" : "Enter, then Escape");
        EXPECT_EQ(acceptAnswering(refusal).value_or(QStringLiteral("replaced without asking")), question);
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_NE(dialog_->result(), QDialog::Accepted);
      }
      EXPECT_TRUE(acceptAnswering(Answer::kReplace).has_value());
    } else {
      EXPECT_EQ(acceptAnswering(Answer::kCancel), std::nullopt);
    }
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->chosenFile(), folder_.filePath(row.written));
    removeFiles();
  }
}

}  // namespace
}  // namespace glowmere::testing
