#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "bridge/listener_failure.h"
#include "kit/widgets/app_import_dialog.h"
#include "pages/library/filename_util.h"
#include "pages/library/library_file_chooser.h"

namespace glowmere {

// Logs a failed export and tells the user in an alert with the engine's message.
QCoro::Task<> reportExportFailure(QPointer<QWidget> page, std::exception_ptr failure);

// Exports one record: the chooser suggests the name's file name, then the record is read and
// written to the chosen file. A cancelled chooser ends it; a failed read ends it with that
// failure; a failed write is reported to the user.
template <typename Record>
QCoro::Task<> exportToFile(QWidget* page, LibraryFileChooser& files, QString name, QString extension,
                           std::function<QCoro::Task<Record>()> read,
                           std::function<QCoro::Task<>(const Record&, const QString&)> write) {
  const QPointer<QWidget> alive(page);
  const QString suggested = deriveFilename(name);
  const std::optional<QString> chosen = co_await files.saveFile(page, suggested, extension);
  if (!chosen) co_return;
  const QString path = withExtension(*chosen, extension);
  const Record record = co_await read();
  std::exception_ptr failure;
  try {
    co_await write(record, path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_await reportExportFailure(alive, failure);
}

// Imports files one by one through the import dialog: each is read from its file and stored,
// replacing a stored record of the same id, which the summary then names; a failure becomes the
// dialog's error text for that file. Finish runs `onFinish`.
template <typename Record, typename Item>
void importFromFiles(QWidget* page, LibraryFileChooser& files, QString title, QString extension,
                     std::function<QCoro::Task<Record>(const QString&)> readFromFile,
                     std::function<QCoro::Task<std::vector<Item>>()> listStored,
                     std::function<QCoro::Task<>(const Record&)> write, std::function<void()> onFinish) {
  const QPointer<QWidget> alive(page);
  // The dialog may drop the importer while a file is read, so the coroutine keeps its own copies.
  auto importer = [readFromFile, listStored, write](const QString& path) {
    return [](auto readFromFile, auto listStored, auto write, QString path) -> QCoro::Task<ImportOutcome> {
      ImportOutcome outcome;
      try {
        const Record record = co_await readFromFile(path);
        for (const Item& stored : co_await listStored()) {
          if (stored.id == record.id()) outcome.replaced = stored.name;
        }
        co_await write(record);
      } catch (...) {
        outcome = {.error = engine::logErrorOf(std::current_exception()).text};
      }
      co_return outcome;
    }(readFromFile, listStored, write, path);
  };
  auto chooser = [alive, &files, title, extension]() { return files.openFiles(alive, title, extension); };
  showAppImportDialog(page, std::move(importer), std::move(onFinish), std::move(chooser));
}

}  // namespace glowmere
