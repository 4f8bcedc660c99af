#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace glowmere {

// The platform's file choosers as the Library's export and import use them.
class LibraryFileChooser {
 public:
  virtual ~LibraryFileChooser() = default;
  // Where to save a file with this extension, starting from the suggested name; none when
  // cancelled. A name chosen without the extension (in any case) gets it before the chooser asks
  // whether to replace an existing file, so the question is about the file written.
  virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, const QString& suggestedName,
                                                       const QString& extension) = 0;
  // Several existing files with this extension; none when cancelled.
  virtual QCoro::Task<std::optional<QStringList>> openFiles(QWidget* parent, const QString& title,
                                                            const QString& extension) = 0;
};

// The choosers of the toolkit's file dialog.
class DialogFileChooser : public LibraryFileChooser {
 public:
  QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, const QString& suggestedName,
                                               const QString& extension) override;
  QCoro::Task<std::optional<QStringList>> openFiles(QWidget* parent, const QString& title,
                                                    const QString& extension) override;
};

}  // namespace glowmere
