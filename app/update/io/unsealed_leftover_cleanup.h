#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace glowmere::update {

// Work in the user's temporary folder that a quit, a kill or a failed removal can leave behind: the
// folder of one check (the downloaded index and descriptor), the temporary folder of one extraction,
// and a stage that was never sealed (its partial download, its unpacked files, no marker).
inline const QString kCheckFolderPrefix = QStringLiteral("verna_lift_index_");
inline const QString kExtractionFolderPrefix = QStringLiteral(".verna_lift_extract_");

// Older than any running update could be: a leftover this old belongs to no running instance, even
// where no lock shows whether one holds it.
inline constexpr std::chrono::seconds kUnsealedLeftoverAge = std::chrono::hours(24);

// True when the folder `name` inside the open folder `parent` is such a leftover by its name (and, for
// a stage, by the absence of its provenance marker). Its owner and age are the caller's checks.
bool isUnsealedLeftover(int parent, const QByteArray& name, const QString& path);

}  // namespace glowmere::update
