#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "pages/library/library_list_controller.h"
#include "pages/library/library_list_panel.h"

class QLabel;

namespace glowmere {

// What the three Library lists share: the list panel on the left, and on the right the editor of
// the selected record or, with nothing selected, the list's fixed text; and the name dialogs and
// the delete alert of the entry menus.
class LibraryListPage : public QWidget {
  Q_OBJECT

 public:
  LibraryListPanel* panel() const { return panel_; }
  // The text shown while nothing is selected; hidden while an editor is shown.
  QLabel* noSelectionLabel() const { return noSelection_; }
  QWidget* editorWidget() const { return editor_; }

 protected:
  LibraryListPage(LibraryListPanel::Params panel, const QString& noSelectionText, QWidget* parent);

  // Shows this editor in place of the current one, or the fixed text for none.
  void showEditor(QWidget* editor);
  // Whether the edited record may be left.
  QCoro::Task<bool> requestNavigation();
  // Asks for a name; the submitted name goes to `submit`, which nobody awaits.
  void askForName(CatalogueText title, CatalogueText button, CatalogueText placeholder,
                  std::function<QCoro::Task<>(QString)> submit, const QString& operation);
  // The delete alert: its action runs `remove`, and a failure keeps the alert open.
  void askToDelete(CatalogueText question, std::function<QCoro::Task<>()> remove);
  // A page operation nobody awaits; its failure is logged.
  static void runDetached(QCoro::Task<> task, const QString& operation);

  // The panel's rows for the controller's entries, each built when it comes into view; each menu
  // holds Rename, Duplicate and Delete and then the list's own items.
  template <typename Entry, typename Record>
  LibraryListRows rowsOf(LibraryListController<Entry, Record>& list, CatalogueText placeholder,
                         CatalogueText deleteQuestion,
                         std::function<std::vector<AppPulldownButtonItem>(const Entry&)> own = {},
                         std::function<QWidget*(const Entry&)> extra = {}) {
    auto entries = std::make_shared<const std::vector<Entry>>(list.rows());
    const std::size_t count = entries->size();
    return {count, [this, &list, entries = std::move(entries), placeholder = std::move(placeholder),
                    deleteQuestion = std::move(deleteQuestion), own = std::move(own),
                    extra = std::move(extra)](std::size_t index) {
              return rowOf(list, (*entries)[index], placeholder, deleteQuestion, own, extra);
            }};
  }

 private:
  template <typename Entry, typename Record>
  LibraryListRow rowOf(LibraryListController<Entry, Record>& list, const Entry& entry,
                       const CatalogueText& placeholder, const CatalogueText& deleteQuestion,
                       const std::function<std::vector<AppPulldownButtonItem>(const Entry&)>& own,
                       const std::function<QWidget*(const Entry&)>& extra) {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    const QString id = list.rules().entryId(entry);
    std::vector<AppPulldownButtonItem> actions{
        {texts.rename(),
         [this, &list, entry, placeholder] {
           askForName(
               &AppLocalizations::rename, &AppLocalizations::rename, placeholder,
               [&list, entry](QString name) { return list.rename(entry, std::move(name)); },
               QStringLiteral("Renaming an entry"));
         }},
        {texts.duplicate(),
         [this, &list, entry, placeholder] {
           askForName(
               &AppLocalizations::saveAs, &AppLocalizations::saveButtonLabel, placeholder,
               [&list, entry](QString name) { return list.duplicate(entry, std::move(name)); },
               QStringLiteral("Duplicating an entry"));
         }},
        {texts.delete_(),
         [this, &list, entry, deleteQuestion] {
           askToDelete(deleteQuestion, [&list, entry] { return list.remove(entry); });
         }},
    };
    if (own) {
      for (AppPulldownButtonItem& item : own(entry)) actions.push_back(std::move(item));
    }
    std::function<QWidget*()> trailing;
    if (extra) trailing = [extra, entry] { return extra(entry); };
    return {
        .id = id,
        .title = list.rules().entryName(entry),
        .selected = list.selectedId() == id,
        .onTap = [&list, entry] { runDetached(list.select(entry), QStringLiteral("Selecting an entry")); },
        .actions = std::move(actions),
        .extra = std::move(trailing)};
  }

  LibraryListPanel* panel_;
  QLabel* noSelection_;
  QWidget* side_;
  QPointer<QWidget> editor_;
};

}  // namespace glowmere
