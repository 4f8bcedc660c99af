/*
 * Creates staging folders that belong to one user and ties their names to a random nonce. Creation
 * first resolves the parent to a real path, then lets makeLockedWorkFolder call a maker that draws
 * a nonce, makes the folder and inspects it. The name check compares a folder's last name with the
 * same prefix and a given nonce.
 */
#include "update/io/owned_staging_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdlib>
#include <memory>

#include <sodium.h>

#include "update/core/staged_update_provenance.h"
#include "update/core/update_error.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

namespace {

// realpath(3) allocates its result with malloc, so it has to go back through free, not delete.
struct FreeDeleter {
  void operator()(char* pointer) const noexcept { std::free(pointer); }
};

// Trailing slashes would make lstat(2) follow a link at the path itself.
QString withoutTrailingSlashes(QString path) {
  // The root path / keeps its one slash, while /a// becomes /a.
  while (path.size() > 1 && path.endsWith(u'/')) {
    path.chop(1);
  }
  return path;
}

}  // namespace

std::optional<QString> resolveLinks(const QString& path) {
  const std::unique_ptr<char, FreeDeleter> resolved(::realpath(systemPath(path).constData(), nullptr));
  if (!resolved) {
    return std::nullopt;
  }
  return QFile::decodeName(resolved.get());
}

QString canonicalRealDirectory(const QString& directory, const QString& label) {
  const QByteArray path = systemPath(withoutTrailingSlashes(directory));
  struct stat status {};
  // lstat(2) looks at the entry itself, so a link to a folder fails the S_ISDIR test; links in the
  // parents pass and are resolved below.
  if (path.isEmpty() || ::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw UpdateFileSystemError(stage_message::notARealDirectory(label), directory);
  }
  std::optional<QString> resolved = resolveLinks(QFile::decodeName(path));
  if (!resolved) {
    raiseFileSystemError(QStringLiteral("Cannot resolve path"), directory);
  }
  return *std::move(resolved);
}

QString createStageNonce() {
  if (::sodium_init() < 0) {
    throw UpdateStateError(QStringLiteral("The random generator is unavailable."));
  }
  std::array<unsigned char, 16> bytes{};
  ::randombytes_buf(bytes.data(), bytes.size());
  // The high half of byte 6 becomes the version 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 become 10, the UUID variant: 0xFF turns into 0xBF and 0x00 into
  // 0x80.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const QString hex =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex());
  return QStringLiteral("%1-%2-%3-%4-%5")
      .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

LockedWorkFolder createOwnedStagingDirectory(const QString& parent) {
  const QString canonicalParent = canonicalRealDirectory(parent, stage_message::kStagingParentLabel);
  if (canonicalParent == QLatin1String("/")) {
    throw UpdateFileSystemError(stage_message::kRootParent, parent);
  }
  return makeLockedWorkFolder(
      [&canonicalParent] {
        const QString child = canonicalParent + QLatin1Char('/') + kStageFolderPrefix + createStageNonce();
        const QByteArray childPath = systemPath(child);
        struct stat status {};
        // Anything at the name counts, even a dangling link. mkdir(2) below would refuse it too;
        // this test gives it an error of its own.
        if (::lstat(childPath.constData(), &status) == 0) {
          throw UpdateFileSystemError(stage_message::kChildExists, child);
        }
        if (::mkdir(childPath.constData(), S_IRWXU) != 0) {
          throw UpdateFileSystemError(stage_message::kCannotCreateChild, child);
        }
        // Looks again without following a link, since the name could have been replaced after
        // mkdir(2). rmdir(2) takes only an empty folder, so content found there stays.
        if (::lstat(childPath.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
          // Not a private folder of ours: taken away again if it is one we made; the refusal is what
          // counts.
          ::rmdir(childPath.constData());
          throw UpdateFileSystemError(stage_message::kCannotCreateChild, child);
        }
        return child;
      },
      stage_message::kCannotCreateChild);
}

void validateOwnedStageName(const QString& stageRoot, const QString& nonce) {
  // The nonce's form is tested too, as a matching name alone would let any text pass as a nonce.
  if (!isStageNonce(nonce) || QFileInfo(stageRoot).fileName() != kStageFolderPrefix + nonce) {
    throw UpdateFormatError(stage_message::kNotBoundToNonce);
  }
}

}  // namespace glowmere::update
