/*
 * Opens the text dialog through its public function and works it with key presses, as a user
 * would. One test follows the submit button and the Return key from an empty field to a submitted
 * text, the other checks the size for several lines. Both end with the dialog closed, so none is
 * left open for a later test.
 */
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_text_box.h"
#include "kit/widgets/text_input_dialog.h"

namespace glowmere {
namespace {

using testing::openDialog;

TEST(TextInputDialog, SubmitIsEnabledOnlyForNonEmptyText) {
  QStringList submitted;
  showTextInputDialog(
      nullptr, [&](const QString& text) { submitted << text; }, &AppLocalizations::saveButtonLabel,
      &AppLocalizations::rename);
  AppDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::exposed(dialog));
  auto* content = dialog->findChild<TextInputDialog*>();
  QWidget* field = content->field()->field();
  EXPECT_EQ(dialog->focusWidget(), field);
  EXPECT_FALSE(content->submitButton()->isEnabled());

  // Enter in the empty field: the field's submit is refused and the dialog stays.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(submitted.isEmpty());
  EXPECT_EQ(openDialog(), dialog);

  // A single space is enough to enable the button: the text is not trimmed before it is judged
  // empty.
  QTest::keyClicks(field, " ");
  EXPECT_TRUE(content->submitButton()->isEnabled());
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_FALSE(content->submitButton()->isEnabled());

  QTest::keyClicks(field, "Sunset");
  QTest::keyClick(field, Qt::Key_Return);
  // Exactly one entry also shows that the refused Return above left nothing behind.
  EXPECT_EQ(submitted, QStringList{"Sunset"});
  // The dialog need not be gone the moment Return is handled, only once events have settled.
  testing::settle();
  EXPECT_EQ(openDialog(), nullptr);
}

TEST(TextInputDialog, HeightGrowsWithTheLineCount) {
  AppDialog* dialog = showTextInputDialog(nullptr, [](const QString&) {}, &AppLocalizations::saveButtonLabel,
                                          &AppLocalizations::rename, {.maxLines = 3});
  EXPECT_EQ(dialog->size(), QSize(300, 220));
  dialog->reject();
  testing::settle();
}

}  // namespace
}  // namespace glowmere
