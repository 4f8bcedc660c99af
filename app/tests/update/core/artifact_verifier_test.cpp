/*
 * Checks when an artifact verifier accepts a release: which addresses pass, in which order a
 * descriptor's address and signature are judged, and when a file's bytes get hashed. A call runs
 * inside updateErrorOf, and its outcome is compared as text, either kAccepted or the exact error
 * message. The fixture's verifier receives a digest function that counts its calls before passing
 * them on, so a test can tell a refusal made before hashing from one made after it. File checks
 * are coroutines, which awaitTask drives to their end on the test's thread. gtest builds a new
 * fixture for each test, so the count starts at zero and the folder starts empty.
 */
#include "update/core/artifact_verifier.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "await_task.h"
#include "release_signing_key.h"
#include "release_test_documents.h"
#include "update/core/release_url.h"
#include "update/core/sha256_hasher.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

using testing_support::releaseTestKey;
using testing_support::setMember;
using testing_support::text;
using testing_support::updateErrorOf;

TEST(VerifyArtifactUrlTest, SchemesAndHosts) {
  struct Row {
    const char* url;
    QString error;
  };
  const Row rows[] = {
      {"https://updates.glowmere.invalid/a.zip", testing_support::kAccepted},
      {"http://127.0.0.1:8080/a.zip", testing_support::kAccepted},
      {"HTTPS://H/a.zip", testing_support::kAccepted},
      {"file:///tmp/a.zip", testing_support::kAccepted},
      {"ftp://h/a.zip", "Unsupported operation: Unsupported update URL scheme: ftp"},
      {"a.zip", "Unsupported operation: Unsupported update URL scheme: "},
      {"https:///a.zip", "FormatException: Artifact URL must be exact and absolute: https:///a.zip"},
      {"http:a.zip", "FormatException: Artifact URL must be exact and absolute: http:a.zip"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    // Parsing happens inside the callable too, so an error thrown by the parser would be compared
    // with the row instead of escaping the loop.
    EXPECT_EQ(updateErrorOf([&] { verifyArtifactUrl(parseReleaseUrl(QString::fromLatin1(row.url))); }),
              row.error);
  }
}

class ArtifactVerifierTest : public ::testing::Test {
 protected:
  // The digest function holds a pointer to the fixture, so a verifier made here must not be used
  // after the test object is gone. Only the public test key is handed over through the key map,
  // which means descriptors have to be signed with releaseTestKey to pass.
  ArtifactVerifier makeVerifier() const {
    return ArtifactVerifier(ArtifactVerificationPolicy::requireEd25519Signature(releaseTestKey().keyMap()),
                            [this](int fd, QString path) {
                              // Counted when the verifier asks for a digest, before any byte is
                              // read, so a count of 0 means that hashing was never requested.
                              ++hashCount_;
                              return digestFileOnWorker(fd, std::move(path));
                            });
  }

  // Opening with WriteOnly truncates, so a second call with the same name replaces the file; tests
  // use this to swap the bytes behind a path. The checks are EXPECT and not ASSERT because ASSERT
  // returns without a value, which a function returning a QString cannot do. The file closes on
  // return, so the bytes are written out before the caller uses the path.
  QString write(const char* name, const QByteArray& content) const {
    const QString path = folder_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(content), content.size());
    return path;
  }

  // Length and digest both come from the content, so a file holding the same bytes matches. Tests
  // then change either the file or the record to cause one particular mismatch.
  static ReleaseArtifact artifactFor(const QByteArray& content) {
    return {QStringLiteral("zip"), QUrl(QStringLiteral("https://h/a.zip")), Sha256Hasher::hexOf(content),
            static_cast<std::int64_t>(content.size())};
  }

  // The task is awaited inside the callable because an error raised in the coroutine surfaces only
  // when awaitTask rethrows it. The arguments may be temporaries, since awaitTask returns only
  // once the task has settled.
  QString verifyFile(const ArtifactVerifier& verifier, const ReleaseArtifact& artifact, const QString& path,
                     std::optional<KnownArtifactDigest> known = std::nullopt) const {
    return updateErrorOf(
        [&] { testing_support::awaitTask(verifier.verifyArtifactFile(artifact, path, known)); });
  }

  // Deletes the folder and its files when the fixture is destroyed.
  QTemporaryDir folder_;
  // Mutable because makeVerifier is const, so the digest function it creates sees the fixture as
  // const and still has to count.
  mutable int hashCount_ = 0;
};

// The members are signed once and each row then alters a copy, so a row that touches a signed
// member also breaks the signature. The message shows which check came first: the "other scheme"
// row reports the scheme, not the failed signature. A signature value of one blank counts as no
// signature.
TEST_F(ArtifactVerifierTest, DescriptorChecksInOrder) {
  const JsonValue::Object good = testing_support::signedMembers(
      testing_support::minimalDescriptorMembers(), releaseTestKey(), testing_support::descriptorSigningBytes);
  struct Row {
    const char* name;
    std::function<void(JsonValue::Object&)> change;
    QString error;
  };
  const Row rows[] = {
      {"signed", [](JsonValue::Object&) {}, testing_support::kAccepted},
      {"other scheme", [](JsonValue::Object& m) { setMember(m, "artifact.url", text("ftp://h/a.zip")); },
       "Unsupported operation: Unsupported update URL scheme: ftp"},
      {"no host", [](JsonValue::Object& m) { setMember(m, "artifact.url", text("https:///a.zip")); },
       "FormatException: Artifact URL must be exact and absolute: https:///a.zip"},
      {"no signature", [](JsonValue::Object& m) { setMember(m, "signature", std::nullopt); },
       "Bad state: release.json signature is required in production mode."},
      {"empty value", [](JsonValue::Object& m) { setMember(m, "signature.value", text(" ")); },
       "Bad state: release.json signature is required in production mode."},
      {"rsa", [](JsonValue::Object& m) { setMember(m, "signature.algorithm", text("rsa")); },
       "Bad state: Unsupported release.json signature algorithm: rsa"},
      {"changed after signing", [](JsonValue::Object& m) { setMember(m, "version", text("1.5.1")); },
       "Bad state: release.json signature verification failed."},
  };
  const ArtifactVerifier verifier = makeVerifier();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so that changes do not pile up from one row to the next.
    JsonValue::Object members = good;
    row.change(members);
    // Reading stays outside updateErrorOf: a row has to be a descriptor that fromJson accepts, so
    // the compared error can come only from verifyDescriptor.
    const ReleaseDescriptor descriptor = ReleaseDescriptor::fromJson(members);
    EXPECT_EQ(updateErrorOf([&] { verifier.verifyDescriptor(descriptor); }), row.error);
  }
  // Validation runs again on a record that was changed after it was read.
  ReleaseDescriptor changed = ReleaseDescriptor::fromJson(good);
  // fromJson refuses a blank channel, so the value can only be set on the finished record. The
  // channel is also part of the signed bytes, yet the channel message is expected, which places
  // validation ahead of the signature check.
  changed.channel = QStringLiteral(" ");
  EXPECT_EQ(updateErrorOf([&] { verifier.verifyDescriptor(changed); }),
            "FormatException: release.json channel is required.");
}

// Switching off the signature requirement drops only that check. The unsigned members pass, while
// an ftp address is still refused.
TEST_F(ArtifactVerifierTest, PolicyWithoutSignatureStopsAfterTheAddress) {
  ArtifactVerificationPolicy policy =
      ArtifactVerificationPolicy::requireEd25519Signature(releaseTestKey().keyMap());
  // The flag is cleared afterwards because the factory turns the requirement on and refuses an
  // empty key map, so a real key is needed just to obtain a policy.
  policy.requireSignature = false;
  const ArtifactVerifier verifier(policy);
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  EXPECT_EQ(updateErrorOf([&] { verifier.verifyDescriptor(ReleaseDescriptor::fromJson(members)); }),
            testing_support::kAccepted);
  setMember(members, "artifact.url", text("ftp://h/a.zip"));
  EXPECT_EQ(updateErrorOf([&] { verifier.verifyDescriptor(ReleaseDescriptor::fromJson(members)); }),
            "Unsupported operation: Unsupported update URL scheme: ftp");
}

// An empty key map is refused while the policy is being made, before a verifier could exist that
// has no key to check against.
TEST_F(ArtifactVerifierTest, PolicyChecksTheKeyMap) {
  EXPECT_EQ(updateErrorOf([] { ArtifactVerificationPolicy::requireEd25519Signature({}); }),
            "FormatException: Release public keys must contain at least one key.");
}

// The length is compared before the digest, so a wrong length costs no hashing. The content is 23
// bytes repeated 50000 times, 1150000 bytes in all; the short row has 1149999 bytes and is refused
// with a hash count of 0. Only a file of the right length is hashed, whether it then matches or
// not.
TEST_F(ArtifactVerifierTest, FileMustHaveTheDeclaredLengthAndDigest) {
  const QByteArray content = QByteArray("glowmere release bytes ").repeated(50000);
  const ReleaseArtifact artifact = artifactFor(content);
  struct Row {
    const char* name;
    QByteArray onDisk;
    QString error;
    int hashes;
  };
  // Fixed before the table because the expected messages contain the path; each row then
  // overwrites this one file.
  const QString path = folder_.filePath("artifact.zip");
  // replace edits in place, hence the copy. Swapping one letter for another keeps the length, so
  // this content gets past the length check and fails on the digest alone.
  const QString other = Sha256Hasher::hexOf(QByteArray(content).replace('g', 'G'));
  const Row rows[] = {
      {"exact", content, testing_support::kAccepted, 1},
      {"one byte short", content.chopped(1),
       QStringLiteral("FileSystemException: Artifact length mismatch: expected %1, got %2, path = '%3'")
           .arg(content.size())
           .arg(content.size() - 1)
           .arg(path),
       0},
      {"one byte long", content + 'x',
       QStringLiteral("FileSystemException: Artifact length mismatch: expected %1, got %2, path = '%3'")
           .arg(content.size())
           .arg(content.size() + 1)
           .arg(path),
       0},
      {"same length, other bytes", QByteArray(content).replace('g', 'G'),
       QStringLiteral("FileSystemException: Artifact SHA-256 mismatch: expected %1, got %2, path = '%3'")
           .arg(artifact.sha256, other, path),
       1},
  };
  const ArtifactVerifier verifier = makeVerifier();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset here because the fixture lives through the whole loop and the expected count is per
    // row.
    hashCount_ = 0;
    write("artifact.zip", row.onDisk);
    EXPECT_EQ(verifyFile(verifier, artifact, path), row.error);
    EXPECT_EQ(hashCount_, row.hashes);
  }
}

// A length of 0 is a real length and not a sign that it is unknown: an empty file matches a record
// of 0 bytes that carries the SHA-256 of no input.
TEST_F(ArtifactVerifierTest, EmptyArtifactAcceptsTheEmptyDigest) {
  const QString path = write("empty.zip", {});
  const ArtifactVerifier verifier = makeVerifier();
  ReleaseArtifact artifact = artifactFor({});
  EXPECT_EQ(artifact.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(verifyFile(verifier, artifact, path), testing_support::kAccepted);
}

// Both refusals come before any hashing, which the single count at the end covers for the two
// calls. The second file exists and matches its record, so only the address can be the cause.
TEST_F(ArtifactVerifierTest, MissingFileAndBadAddressFailBeforeReading) {
  const ArtifactVerifier verifier = makeVerifier();
  const QString missing = folder_.filePath("missing.zip");
  EXPECT_EQ(verifyFile(verifier, artifactFor("x"), missing),
            QStringLiteral(
                "FileSystemException: Cannot open artifact file (No such file or directory), path = '%1'")
                .arg(missing));
  ReleaseArtifact ftp = artifactFor("x");
  ftp.url = QUrl(QStringLiteral("ftp://h/a.zip"));
  EXPECT_EQ(verifyFile(verifier, ftp, write("a.zip", "x")),
            "Unsupported operation: Unsupported update URL scheme: ftp");
  EXPECT_EQ(hashCount_, 0);
}

// A digest computed earlier may replace hashing as long as the file still has the identity
// recorded with it. Once the identity differs, the supplied digest is ignored and the bytes are
// read.
TEST_F(ArtifactVerifierTest, KnownDigestStandsInOnlyWhileTheFileIsUnchanged) {
  const QByteArray content("downloaded in one pass");
  const QString path = write("artifact.zip", content);
  const ArtifactVerifier verifier = makeVerifier();
  const ReleaseArtifact artifact = artifactFor(content);
  // Has to be read after the write, because it describes the file in that state. The ASSERT below
  // guards the later dereferences.
  const std::optional<ArtifactFileIdentity> identity = readArtifactFileIdentity(path);
  ASSERT_TRUE(identity);

  EXPECT_EQ(verifyFile(verifier, artifact, path, KnownArtifactDigest{artifact.sha256, *identity}),
            testing_support::kAccepted);
  EXPECT_EQ(hashCount_, 0);
  // A known digest that differs is reported, proving it was used instead of the file's bytes.
  const QString wrong(64, QLatin1Char('0'));
  EXPECT_TRUE(
      verifyFile(verifier, artifact, path, KnownArtifactDigest{wrong, *identity}).contains("got " + wrong));
  EXPECT_EQ(hashCount_, 0);

  // Rewritten with other bytes of the same length: the modification time moves, the file is hashed.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {identity->modifiedNanoseconds / 1000000000 + 5, 0}};
  write("artifact.zip", QByteArray(content).replace('d', 'D'));
  // Must follow the write, which sets the modification time itself and would undo this one.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  // The supplied digest is the one the artifact expects, so relying on it would accept the file. A
  // mismatch can appear only if the new bytes were hashed.
  EXPECT_TRUE(verifyFile(verifier, artifact, path, KnownArtifactDigest{artifact.sha256, *identity})
                  .contains("Artifact SHA-256 mismatch"));
  EXPECT_EQ(hashCount_, 1);
  EXPECT_FALSE(readArtifactFileIdentity(folder_.filePath("missing")));
}

// The UI thread keeps turning while a large artifact is hashed: the bytes are read on a worker.
// How long its longest pause is, is measured by bench/update_artifact_hash_bench.cpp.
TEST_F(ArtifactVerifierTest, HashesLargeFilesOffTheAwaitingThread) {
  // 1073741824 bytes. The 1 is widened first so that the shift is done in 64 bits.
  constexpr std::int64_t kSize = std::int64_t{1} << 30;
  const QString path = folder_.filePath("large.zip");
  {
    // The inner scope closes the file before it is verified.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kSize));  // sparse: reads as zeros without using the disk
  }
  // The SHA-256 of 1 GiB of zero bytes.
  const ReleaseArtifact artifact{
      QStringLiteral("zip"), QUrl(QStringLiteral("https://h/a.zip")),
      QStringLiteral("49bc20df15e412a64472421e13fe86ff1c5165e18b2afccf160d4dc19fe68a14"), kSize};
  int ticks = 0;
  QTimer timer;
  // The timer fires only while an event loop runs, which here happens inside awaitTask. Two ticks
  // need about 32 ms of waiting, so the file must be large enough to take longer than that to
  // hash.
  timer.setInterval(16);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  EXPECT_EQ(verifyFile(makeVerifier(), artifact, path), testing_support::kAccepted);
  // Had the awaiting thread hashed the bytes itself, the timer could not have fired in between.
  EXPECT_GE(ticks, 2);
}

}  // namespace
}  // namespace glowmere::update
