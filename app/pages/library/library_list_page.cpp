/*
 * Lays out a Library page as a list panel beside one area that shows either an editor or a centred
 * text, and puts dialogs in front of the entry operations. A row's menu item leads to askForName
 * or askToDelete; the submitted name or the confirmed alert then starts the operation's coroutine.
 * runDetached hands such work to runUnawaited with the library's logger name and a label.
 */
#include "pages/library/library_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/navigation/app_navigation.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/text_input_dialog.h"
#include "pages/common/unawaited_task.h"

namespace glowmere {

LibraryListPage::LibraryListPage(LibraryListPanel::Params panel, const QString& noSelectionText,
                                 QWidget* parent)
    : QWidget(parent),
      panel_(new LibraryListPanel(std::move(panel))),
      noSelection_(new QLabel(noSelectionText)),
      side_(new QWidget) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(panel_);
  auto* side = new QVBoxLayout(side_);
  side->setContentsMargins(0, 0, 0, 0);
  noSelection_->setAlignment(Qt::AlignCenter);
  noSelection_->setContentsMargins(20, 20, 20, 20);
  side->addWidget(noSelection_);
  row->addWidget(side_, 1);
}

void LibraryListPage::showEditor(QWidget* editor) {
  if (editor == editor_) return;
  if (editor_) {
    side_->layout()->removeWidget(editor_);
    editor_->hide();
    // Deletion waits for the event loop because the old editor's own handler may still be running.
    // Until then it would show beside the new editor, so it is first taken out of the layout and
    // hidden.
    editor_->deleteLater();
  }
  editor_ = editor;
  noSelection_->setVisible(editor == nullptr);
  if (editor) side_->layout()->addWidget(editor);
}

QCoro::Task<bool> LibraryListPage::requestNavigation() {
  return AppNavigation::of(this).requestNavigation();
}

void LibraryListPage::askForName(CatalogueText title, CatalogueText button, CatalogueText placeholder,
                                 std::function<QCoro::Task<>(QString)> submit, const QString& operation) {
  showTextInputDialog(
      this,
      [submit = std::move(submit), operation](const QString& name) { runDetached(submit(name), operation); },
      std::move(button), std::move(title), {.placeholder = std::move(placeholder)});
}

void LibraryListPage::askToDelete(CatalogueText question, std::function<QCoro::Task<>()> remove) {
  QLabel* text = alertMessage(std::move(question));
  // The lambda captures nothing and takes the alert's task as a parameter, which moves into the
  // coroutine frame; a capture would die with the temporary lambda while the coroutine is
  // suspended. It drops the alert's result because runDetached takes a task without a value.
  runDetached([](QCoro::Task<std::optional<AppAlertResult>> alert)
                  -> QCoro::Task<> { co_await std::move(alert); }(showAppAlertDialog(
                      this, text, &AppLocalizations::delete_,
                      {.primaryAction = AppAlertAction{&AppLocalizations::delete_,
                                                       AppButtonStyle::destructive, std::move(remove)}})),
              QStringLiteral("Deleting an entry"));
}

void LibraryListPage::runDetached(QCoro::Task<> task, const QString& operation) {
  runUnawaited(std::move(task), QString::fromLatin1(kLibraryLoggerName), operation);
}

}  // namespace glowmere
