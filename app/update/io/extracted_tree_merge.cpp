/*
 * Moves the entries of one folder tree into another by renaming, so no file contents are copied.
 * Folders present on both sides are merged recursively: with a/x in the source and a/y in the
 * target, the target's a ends up holding both. Entries of the target with no counterpart in the
 * source stay. Moves are not undone when a later entry fails, and source folders that were merged
 * remain behind, emptied.
 */
#include "update/io/extracted_tree_merge.h"

#include <QString>
#include <system_error>
#include <vector>

#include "update/core/update_error.h"
#include "update/io/file_descriptor.h"
#include "update/io/zip_messages.h"

namespace glowmere::update {

namespace {

namespace fs = std::filesystem;

QString text(const fs::path& path) {
  return QString::fromStdString(path.string());
}

[[noreturn]] void raise(const QString& action, const fs::path& path, const std::error_code& error) {
  raiseFileSystemError(action, text(path), error.value());
}

fs::file_status statusOf(const fs::path& path) {
  std::error_code error;
  // A missing entry can set the error code as well, so that one code is let through and the status
  // says not found. The status describes a link itself, not what it points to.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    raise(QStringLiteral("Cannot read file status"), path, error);
  }
  return status;
}

void moveEntry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // A rename works only within one file system, so source and target have to share one.
  fs::rename(from, to, error);
  if (error) {
    raise(QStringLiteral("Cannot rename file to '%1'").arg(text(to)), from, error);
  }
}

void removeEntry(const fs::path& path) {
  std::error_code error;
  // remove returns false without an error when nothing was there, which is accepted. It takes away
  // a link rather than its target.
  if (!fs::remove(path, error) && error) {
    raise(QStringLiteral("Cannot delete file"), path, error);
  }
}

QString describe(const fs::file_status& status, const fs::path& path) {
  const QString kind =
      status.type() == fs::file_type::symlink ? QStringLiteral("Link") : QStringLiteral("Entity");
  return QStringLiteral("%1: '%2'").arg(kind, text(path));
}

// The names directly inside a folder, listed before anything is moved out of it.
std::vector<fs::path> listing(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    names.push_back(entry->path().filename());
  }
  // A failed open and a failed step both end the loop, so this one check covers them and a partial
  // listing is not returned.
  if (error) {
    raise(QStringLiteral("Cannot list directory"), folder, error);
  }
  return names;
}

}  // namespace

void mergeExtractedTree(const fs::path& source, const fs::path& target) {
  for (const fs::path& name : listing(source)) {
    const fs::path from = source / name;
    const fs::path to = target / name;
    const fs::file_status kind = statusOf(from);
    const fs::file_status there = statusOf(to);
    if (fs::is_directory(kind)) {
      if (!fs::exists(there)) {
        moveEntry(from, to);
      } else if (fs::is_directory(there)) {
        mergeExtractedTree(from, to);
      } else {
        // A file or link stands where a folder has to go. A folder cannot be renamed onto it, so
        // it is removed first.
        removeEntry(to);
        moveEntry(from, to);
      }
    } else if (fs::is_regular_file(kind)) {
      // Only a regular file is removed beforehand. A link in the way is replaced by the rename
      // itself, and a folder there makes the rename fail.
      if (fs::is_regular_file(there)) {
        removeEntry(to);
      }
      moveEntry(from, to);
    } else {
      // Links in the source end up here, since their status was read without following them, as do
      // sockets, pipes and devices.
      throw UpdateFormatError(zip_message::unsupportedEntity(describe(kind, from)));
    }
  }
}

}  // namespace glowmere::update
