/*
 * Tells abandoned work from sealed stages: two of the prefixes settle it by name alone, while a
 * stage must be opened to look for its marker.
 */
#include "update/io/unsealed_leftover_cleanup.h"

#include <QFile>

#include "update/core/staged_update_provenance.h"
#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

bool isUnsealedLeftover(int parent, const QByteArray& name, const QString& path) {
  const QString text = QFile::decodeName(name);
  if (text.startsWith(kCheckFolderPrefix) || text.startsWith(kExtractionFolderPrefix)) {
    return true;
  }
  if (!text.startsWith(kStageFolderPrefix)) {
    return false;
  }
  // The open descriptor ties the lookup to this one folder, even if its name is given to another
  // meanwhile.
  const FileDescriptor stage = openDirectoryBelow(parent, name, path);
  return !statBelow(stage.get(), systemPath(kStageProvenanceMarkerName),
                    path + QLatin1Char('/') + kStageProvenanceMarkerName);
}

}  // namespace glowmere::update
