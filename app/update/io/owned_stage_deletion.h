#pragma once

#include <QString>

#include <QCoroTask>

namespace glowmere::update {

// Deletes a stage with everything in it, but only after proving that it is this application's own,
// unchanged stage of `nonce`: a direct child of `parent` named for the nonce, whose marker names the
// same nonce and still matches the stage's inventory. The removal goes handle by handle from the
// parent's descriptor and never follows a link. A stage that fails a check stays as it is.
QCoro::Task<void> deleteOwnedStagingDirectory(QString nonce, QString parent, QString stageRoot);

}  // namespace glowmere::update
