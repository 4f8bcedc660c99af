#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

#include "update/core/staged_update_provenance.h"

namespace glowmere::update::testing {

inline const QString kStagePackageId = QStringLiteral("brightfoldinc_glowmere");
inline const QString kStageArtifactSha256(64, u'a');
inline const QString kStageDescriptorSha256(64, u'd');

// A parent folder of its own for stages, and the steps the stage tests take in it.
class StageFixture {
 public:
  StageFixture();
  // QTemporaryDir cannot remove a name that is not UTF-8, which one test plants: the tree goes byte-wise.
  ~StageFixture();
  StageFixture(const StageFixture&) = delete;
  StageFixture& operator=(const StageFixture&) = delete;

  // The canonical parent folder.
  const QString& parent() const { return parent_; }
  // A new owned stage below the parent, which no process holds.
  QString createStage() const;
  // Seals the stage with the fixture's package and digests.
  static StagedUpdateProvenanceState seal(const QString& stage);

  static QString nonceOf(const QString& stage);
  // Writes a file below the stage, making its folders.
  static void write(const QString& stage, const QString& relative, const QByteArray& bytes);
  static QByteArray read(const QString& path);
  // Sets the last-modification time of `path` to `age` before now.
  static void setAge(const QString& path, std::chrono::seconds age);

 private:
  QTemporaryDir base_;
  QString parent_;
};

}  // namespace glowmere::update::testing
