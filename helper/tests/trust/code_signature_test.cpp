/*
 * Checks that a signed file is trusted only while its bytes, its certificate chain and the trust
 * store all hold. A signing world issues certificates and signs samples below a test root; the
 * signed files are opened without following links, and the verifier gets the descriptor and the
 * path. The large table changes one thing per row and expects trust for the untouched sample
 * alone. Further tests cover repeatable signing, the digest in the verdict, running a program from
 * its verified descriptor, and where the trust store is looked up. Each test skips unless it runs
 * as root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/executable_file_calls.h"
#include "sha256/sha256_stream.h"
#include "signing_world.h"
#include "throwaway_user.h"
#include "trust/authenticode_verifier.h"
#include "trust/code_signature_format.h"

namespace hoistwarden::trust {
namespace {

using testing::ReadText;
using testing::SigningWorld;
using testing::WriteText;

// The hash call returns an error value that is false on success, hence the inverted check.
std::string Sha256HexOf(const std::string& bytes) {
  shared::Sha256Digest digest;
  EXPECT_FALSE(shared::Sha256OfBytes(bytes, digest));
  return EncodeLowerHex(digest.data(), digest.size());
}

AuthenticodeVerdict VerifyFile(const std::string& path) {
  platform::OwnedHandle file;
  EXPECT_EQ(platform::OpenRegularFileNoFollow(path, file), 0) << path;
  return VerifyAuthenticodeSigner(file.get(), path);
}

// A file of 64 KiB + 3 bytes (more than one read), signed with the world's chain.
std::string SignedSample(const SigningWorld& world, const std::string& name) {
  // The unsigned body stays beside the signed file, so a table row can sign the same content again
  // with another chain.
  const std::string body = (world.systemRoot() / (name + ".body")).string();
  std::string content(65536 + 3, '\0');
  for (std::size_t index = 0; index < content.size(); ++index) {
    // Index 1 gives 131 and index 2 gives 11. The pattern repeats after 251 bytes, which does not
    // divide 65536, so a block read twice or skipped would change the digest. It depends on
    // nothing but the index, so two samples have equal bodies.
    content[index] = static_cast<char>(index * 131 % 251);
  }
  WriteText(body, content);
  const std::string signedFile = (world.systemRoot() / name).string();
  EXPECT_TRUE(world.sign(body, signedFile));
  return signedFile;
}

void FlipByteAt(const std::string& path, std::uint64_t offset) {
  std::string bytes = ReadText(path);
  // Flipping one bit always changes the byte and keeps the file size. The offset must lie inside
  // the file.
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
  WriteText(path, bytes);
}

std::uint64_t SizeOf(const std::string& path) {
  return std::filesystem::file_size(path);
}

struct Row {
  const char* name;
  // Changes the world or the signed file; returns false when the set-up failed.
  std::function<bool(const SigningWorld& world, const std::string& signedFile)> change;
  bool trusted;
};

TEST(CodeSignature, OnlyAnIntactFileChainedToATrustedUnrevokedRootIsTrusted) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  ASSERT_TRUE(world.ready());
  const testing::ThrowawayUser user;
  const std::vector<Row> rows = {
      {"good", [](const auto&, const auto&) { return true; }, true},
      {"byte changed in the body",
       [](const auto&, const std::string& file) {
         FlipByteAt(file, 100);
         return true;
       },
       false},
      {"byte changed in the chain",
       [](const auto&, const std::string& file) {
         const std::string bytes = ReadText(file);
         // The search runs from the end, so it finds the publisher's name in the certificates that
         // follow the body.
         FlipByteAt(file, bytes.rfind(testing::kPublisher));
         return true;
       },
       false},
      {"byte changed in the signature",
       [](const auto&, const std::string& file) {
         // The signature block is the last kSignatureTailBytes of the file; this hits its eleventh
         // byte.
         FlipByteAt(file, SizeOf(file) - kSignatureTailBytes + 10);
         return true;
       },
       false},
      {"one byte appended",
       [](const auto&, const std::string& file) {
         // The signed bytes are untouched, but the signature block no longer ends the file.
         WriteText(file, ReadText(file) + "x");
         return true;
       },
       false},
      {"block truncated",
       [](const auto&, const std::string& file) {
         std::filesystem::resize_file(file, SizeOf(file) - 1);
         return true;
       },
       false},
      {"unknown root of the same name",
       [](const SigningWorld& world, const std::string& file) {
         // The issuer carries the real root's name but another key, so a chain matched by name
         // alone would pass. A failed set-up step makes the whole expression false and stops the
         // test.
         return world.certify("unknown", testing::kRootSubject, "intermediate", "Test Intermediate",
                              "certificateAuthority", "rogue-intermediate.cert") &&
                world.sign(file + ".body", file, {"leaf.cert", "rogue-intermediate.cert"});
       },
       false},
      {"revoked leaf",
       [](const SigningWorld& world, const auto&) {
         // Revocation lists the lower-case hex digest of the certificate's text. The signed file
         // is unchanged here; only the store speaks against it.
         WriteText(world.trustFolder() / "revoked.json",
                   "[\"" + Sha256HexOf(world.certificateText("leaf.cert")) + "\"]");
         return true;
       },
       false},
      {"revoked intermediate",
       [](const SigningWorld& world, const auto&) {
         WriteText(world.trustFolder() / "revoked.json",
                   "[\"" + Sha256HexOf(world.certificateText("intermediate.cert")) + "\"]");
         return true;
       },
       false},
      {"leaf with usage certificateAuthority",
       [](const SigningWorld& world, const std::string& file) {
         // Same key and publisher as the good leaf, issued by the real intermediate. Only the
         // usage is wrong for signing code.
         return world.certify("intermediate", "Test Intermediate", "leaf", testing::kPublisher,
                              "certificateAuthority", "authority-leaf.cert") &&
                world.sign(file + ".body", file, {"authority-leaf.cert", "intermediate.cert"});
       },
       false},
      {"empty subject",
       [](const SigningWorld& world, const std::string& file) {
         return world.certify("intermediate", "Test Intermediate", "leaf", "", "codeSigning",
                              "nameless.cert") &&
                world.sign(file + ".body", file, {"nameless.cert", "intermediate.cert"});
       },
       false},
      {"intermediate signed by the leaf's issuer name but not its key",
       [](const SigningWorld& world, const std::string& file) {
         // The leaf names the intermediate as its issuer but is signed with its own key, so the
         // names link up while the signature does not.
         return world.certify("leaf", "Test Intermediate", "leaf", testing::kPublisher, "codeSigning",
                              "self-leaf.cert") &&
                world.sign(file + ".body", file, {"self-leaf.cert", "intermediate.cert"});
       },
       false},
      {"roots.json mode 0666",
       [](const SigningWorld& world, const auto&) {
         // The content of the list is still right; being writable by everyone is enough to refuse
         // it.
         return ::chmod((world.trustFolder() / "roots.json").c_str(), 0666) == 0;
       },
       false},
      {"trust folder owned by a throwaway user",
       [&user](const SigningWorld& world, const auto&) {
         return user.made() && ::chown(world.trustFolder().c_str(), user.uid(), user.gid()) == 0;
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Undoes the previous row's change to the store. Otherwise a revocation left behind would also
    // make the later rows untrusted, and they would pass for the wrong reason.
    world.resetStore();
    const std::string file = SignedSample(world, "sample");
    ASSERT_TRUE(row.change(world, file));
    const AuthenticodeVerdict verdict = VerifyFile(file);
    EXPECT_EQ(verdict.trusted, row.trusted);
    if (row.trusted) {
      EXPECT_EQ(verdict.signerName, testing::kPublisher);
      EXPECT_EQ(verdict.signerCertificateSha256, Sha256HexOf(world.certificateText("leaf.cert")));
    } else {
      // A refusal names no signer, so a caller cannot show a publisher taken from a file that
      // failed.
      EXPECT_EQ(verdict.signerName, "");
      EXPECT_EQ(verdict.signerCertificateSha256, "");
    }
  }
  if (!user.made()) {
    GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
  }
}

TEST(CodeSignature, SigningTheSameInputsGivesTheSameBytes) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  ASSERT_TRUE(world.ready());
  // The two samples differ only in name, so the name must not enter the signed bytes.
  const std::string first = SignedSample(world, "first");
  const std::string second = SignedSample(world, "second");
  EXPECT_EQ(ReadText(first), ReadText(second));
  // Issuing the intermediate again from the same root key must give the same text as well.
  EXPECT_TRUE(world.certify("root", testing::kRootSubject, "intermediate", "Test Intermediate",
                            "certificateAuthority", "again.cert"));
  EXPECT_EQ(world.certificateText("again.cert"), world.certificateText("intermediate.cert"));
  // The signed file keeps its mode and is a new file: an existing pending name is refused.
  EXPECT_EQ(std::filesystem::status(first).permissions(),
            std::filesystem::status(first + ".body").permissions());
  // The output is first written under its final name plus ".new". With that name taken, signing
  // fails and leaves no file under the final name.
  WriteText(first + ".again.new", "in the way");
  EXPECT_FALSE(world.sign(first + ".body", first + ".again"));
  EXPECT_FALSE(std::filesystem::exists(first + ".again"));
}

TEST(CodeSignature, ATrustedVerdictCarriesTheDigestOfTheWholeFileAndAnUntrustedOneNone) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  ASSERT_TRUE(world.ready());
  const std::string file = SignedSample(world, "whole");
  const AuthenticodeVerdict trusted = VerifyFile(file);
  ASSERT_TRUE(trusted.trusted);
  // Every byte, the chain and the signature block after the signed bytes included.
  EXPECT_EQ(trusted.fileSha256, Sha256HexOf(ReadText(file)));
  EXPECT_NE(trusted.fileSha256, Sha256HexOf(ReadText(file + ".body")));

  FlipByteAt(file, 100);
  const AuthenticodeVerdict untrusted = VerifyFile(file);
  EXPECT_FALSE(untrusted.trusted);
  EXPECT_TRUE(untrusted.fileSha256.empty());
}

TEST(CodeSignature, ASignedProgramRunsFromItsVerifiedDescriptor) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  ASSERT_TRUE(world.ready());
  const std::string program = (world.systemRoot() / "sh").string();
  // The signature is appended after the program, and loading an executable ignores such trailing
  // bytes, so the signed copy can still run.
  ASSERT_TRUE(world.sign("/bin/sh", program));
  // The same descriptor is verified and then executed, so what runs is the file that was checked,
  // even if the path came to name another one.
  platform::OwnedHandle file;
  ASSERT_EQ(platform::OpenRegularFileNoFollow(program, file), 0);
  ASSERT_TRUE(VerifyAuthenticodeSigner(file.get(), program).trusted);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // An empty path with AT_EMPTY_PATH executes the descriptor itself. The call returns only on
  // failure; the child then leaves with 127, which cannot be mistaken for 42, and _exit keeps it
  // from running the test program's exit handlers.
  if (child == 0) {
    char name[] = "sh";
    char option[] = "-c";
    char script[] = "exit 42";
    char* arguments[] = {name, option, script, nullptr};
    ::execveat(file.get(), "", arguments, environ, AT_EMPTY_PATH);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(CodeSignature, OnlyTheTestRootMovesTheTrustStoreNotTheWorkingFolder) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  const SigningWorld world;
  ASSERT_TRUE(world.ready());
  const std::string file = SignedSample(world, "sample");
  // Shows that the sample is good while the test root is set, so the later refusal can only come
  // from the changed surroundings.
  ASSERT_TRUE(VerifyFile(file).trusted);
  // The world's store lies at etc/verna-lift/trust below the working folder now; without the test
  // root the fixed store is read, which this machine does not have.
  ASSERT_FALSE(std::filesystem::exists("/etc/verna-lift/trust/roots.json"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(world.systemRoot());
  // Copied into a string before the variable is unset, because the pointer from getenv need not
  // stay valid afterwards.
  const std::string root = ::getenv("HOISTWARDEN_TEST_SYSTEM_ROOT");
  ::unsetenv("HOISTWARDEN_TEST_SYSTEM_ROOT");
  // A non-fatal check, so the variable and the working folder are put back even when it fails.
  // Both belong to the whole process and would affect the tests that follow.
  EXPECT_FALSE(VerifyFile(file).trusted);
  ::setenv("HOISTWARDEN_TEST_SYSTEM_ROOT", root.c_str(), 1);
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace hoistwarden::trust
