#pragma once

#include <QString>
#include <exception>

namespace glowmere::update {

// The file steps that both transports share around one download.

// Fails with the invalid-argument error naming maximumBytes when the cap is negative.
void requireNonNegativeCap(qint64 maximumBytes);
// The partial file of a destination: its name followed by ".part", in the same folder.
QString partialPathOf(const QString& destination);
// Creates the destination's parent folder with its missing ancestors.
void createParentFolder(const QString& destination);
// Deletes a file if there is one.
void removeFileIfPresent(const QString& path);
// Moves the complete partial file onto the destination in one rename(2), which replaces an old
// destination atomically: the old file stays whole until the new one is complete.
void replaceWithPartial(const QString& partialPath, const QString& destination);
// After a failed download: deletes the partial file, and the destination too after a cap error, so
// that no file over the cap remains; then raises the error unchanged.
[[noreturn]] void discardFailedDownload(const QString& partialPath, const QString& destination,
                                        const std::exception_ptr& error);

}  // namespace glowmere::update
