// verna-lift-sign: makes signing keys, trusted-root lists and certificates, and signs executables with
// the helper's code signature. Keys come from files; the same inputs give the same bytes.
//
//   verna-lift-sign keygen <secret-key-file> <public-key-file>
//   verna-lift-sign root <roots-file> <subject> <public-key-file> [<subject> <public-key-file>]...
//   verna-lift-sign certify <issuer-secret-key-file> <issuer> <subject-public-key-file> <subject> <usage>
//                           <certificate-file>
//   verna-lift-sign sign <input> <output> <leaf-secret-key-file> <leaf-certificate-file>
//                        [<issuer-certificate-file>]...
//
// Every output is a new file; "sign" writes "<output>.new" and renames it over the output, so a reader
// never sees a partly signed file. Exit code 0 on success, 1 with a message on standard error otherwise.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/executable_file_calls.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "trust/code_signer.h"

namespace {

using hoistwarden::trust::CodeCertificate;
using hoistwarden::trust::CodeSigner;
using hoistwarden::trust::CodeSigningError;

constexpr std::string_view kUsage =
    "usage: verna-lift-sign keygen <secret-key-file> <public-key-file>\n"
    "       verna-lift-sign root <roots-file> <subject> <public-key-file> [<subject> <public-key-file>]...\n"
    "       verna-lift-sign certify <issuer-secret-key-file> <issuer> <subject-public-key-file> <subject> "
    "<usage> <certificate-file>\n"
    "       verna-lift-sign sign <input> <output> <leaf-secret-key-file> <leaf-certificate-file> "
    "[<issuer-certificate-file>]...\n";
// One mebibyte per read keeps the memory that signing needs constant, however large the executable
// is.
constexpr std::size_t kCopyChunkBytes = 1 << 20;
constexpr unsigned kSecretMode = 0600;
constexpr unsigned kPublicMode = 0644;

// Carries the whole usage text as its message, so the one handler in main prints it like any other
// failure and a wrong command line also exits with 1.
class UsageError : public std::runtime_error {
 public:
  UsageError() : std::runtime_error(std::string(kUsage)) {}
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw CodeSigningError("cannot read " + path);
  }
  std::ostringstream bytes;
  // For an empty file this insertion sets the failure bit of the string stream, but str() still
  // returns an empty string, so an empty file reads as empty text and is no error here.
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// Writes `bytes` as the new file `path` and flushes it to disk.
void WriteNewFile(const std::string& path, unsigned mode, std::string_view bytes) {
  hoistwarden::platform::OwnedHandle file;
  // The chain stops at the first call that fails, and the flush comes last, so a command reports
  // success only once its bytes were handed to the disk.
  if (hoistwarden::platform::CreateNewFile(path, mode, file) != 0 ||
      hoistwarden::platform::WriteAllAt(file.get(), 0, bytes) != 0 ||
      hoistwarden::platform::SyncDescriptor(file.get()) != 0) {
    throw CodeSigningError("cannot write " + path + " as a new file");
  }
}

void Keygen(std::span<const std::string> arguments) {
  if (arguments.size() != 2) {
    throw UsageError();
  }
  const std::string secret = hoistwarden::trust::GenerateSecretKeyText();
  // The secret goes first: if its file cannot be made, the command ends here and no public key
  // file appears without its secret. The newline is added only to the files; the public key is
  // derived from the bare text.
  WriteNewFile(arguments[0], kSecretMode, secret + "\n");
  WriteNewFile(arguments[1], kPublicMode, hoistwarden::trust::PublicKeyText(secret) + "\n");
}

void Root(std::span<const std::string> arguments) {
  // One output file plus whole pairs makes an odd count: 3 arguments give one root and 5 give two,
  // while 4 leave a subject without its key file.
  if (arguments.size() < 3 || arguments.size() % 2 != 1) {
    throw UsageError();
  }
  std::vector<std::pair<std::string, std::string>> roots;
  for (std::size_t index = 1; index < arguments.size(); index += 2) {
    roots.emplace_back(arguments[index], ReadFile(arguments[index + 1]));
  }
  WriteNewFile(arguments[0], kPublicMode, hoistwarden::trust::TrustedRootsText(roots));
}

void Certify(std::span<const std::string> arguments) {
  if (arguments.size() != 6) {
    throw UsageError();
  }
  const CodeCertificate certificate = hoistwarden::trust::IssueCertificate(
      ReadFile(arguments[0]), arguments[1], ReadFile(arguments[2]), arguments[3], arguments[4]);
  WriteNewFile(arguments[5], kPublicMode, hoistwarden::trust::CertificateBytes(certificate) + "\n");
}

CodeCertificate ReadCertificateFile(const std::string& path) {
  std::string text = ReadFile(path);
  // Takes off the single newline that Certify appends after the certificate bytes. Only one is
  // removed, so any further trailing newline reaches the parser.
  if (text.ends_with('\n')) {
    text.pop_back();
  }
  std::optional<CodeCertificate> certificate = hoistwarden::trust::ParseCertificate(text);
  if (!certificate) {
    throw CodeSigningError(path + " holds no certificate");
  }
  return std::move(*certificate);
}

// "<output>.new", removed again unless it was renamed into place.
class PendingOutput {
 public:
  // Members are initialised in declaration order, so output_ is ready when pending_ is built from
  // it; the parameter has been moved from by then and must not be used.
  PendingOutput(std::string output, unsigned mode) : output_(std::move(output)), pending_(output_ + ".new") {
    // A throw from the constructor skips the destructor, so a "<output>.new" that could not be
    // created here, such as one left by another run, is not deleted by this one.
    if (hoistwarden::platform::CreateNewFile(pending_, mode, file_) != 0) {
      throw CodeSigningError("cannot create " + pending_ + " as a new file");
    }
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() {
    if (!committed_) {
      std::error_code ignored;
      // The overload with an error code does not throw on a failed removal, which matters because
      // this destructor also runs while another exception unwinds.
      std::filesystem::remove(pending_, ignored);
    }
  }

  void append(std::string_view bytes) {
    if (hoistwarden::platform::WriteAllAt(file_.get(), written_, bytes) != 0) {
      throw CodeSigningError("cannot write " + pending_);
    }
    written_ += bytes.size();
  }

  void commit() {
    // The flush must precede the rename, or a crash could leave the final name on contents that
    // never reached the disk. Both names share a directory, so the rename stays within one file
    // system.
    if (hoistwarden::platform::SyncDescriptor(file_.get()) != 0) {
      throw CodeSigningError("cannot flush " + pending_);
    }
    std::filesystem::rename(pending_, output_);
    // Set only after the rename returned; if it throws, the destructor still removes the pending
    // file.
    committed_ = true;
  }

 private:
  std::string output_;
  std::string pending_;
  hoistwarden::platform::OwnedHandle file_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

void Sign(std::span<const std::string> arguments) {
  if (arguments.size() < 4) {
    throw UsageError();
  }
  const std::string& input = arguments[0];
  std::vector<CodeCertificate> chain;
  // The leaf certificate comes first and the issuers follow in command line order; with exactly
  // four arguments the chain is the leaf alone.
  for (const std::string& path : arguments.subspan(3)) {
    chain.push_back(ReadCertificateFile(path));
  }
  CodeSigner signer(ReadFile(arguments[2]), std::move(chain));
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    throw CodeSigningError("cannot read " + input);
  }
  // Created only after the certificates, key and input were opened, so a bad one leaves nothing
  // behind. The input's permission bits are passed on so that an executable stays executable.
  PendingOutput output(arguments[1], static_cast<unsigned>(std::filesystem::status(input).permissions()));
  std::string chunk(kCopyChunkBytes, '\0');
  // The last read usually comes up short and sets the stream's failure bit, yet gcount still tells
  // what arrived: 2.5 MiB is handled as 1, 1 and 0.5 MiB. An exact multiple ends with one empty
  // chunk.
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
    signer.update(got);
    output.append(got);
  }
  // Reaching the end also sets the failure bit, so only the bad bit tells a real read error from a
  // normal end.
  if (in.bad()) {
    throw CodeSigningError("cannot read " + input);
  }
  // The block is asked for after the last update and lands directly behind the copied bytes, which
  // are the same ones the signer was given.
  output.append(signer.finishBlock());
  output.commit();
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name; with an argc of 0 the minimum keeps the start from passing the end,
  // and the list is empty.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  try {
    if (arguments.empty()) {
      throw UsageError();
    }
    const std::string& command = arguments.front();
    const std::span<const std::string> rest = std::span(arguments).subspan(1);
    if (command == "keygen") {
      Keygen(rest);
    } else if (command == "root") {
      Root(rest);
    } else if (command == "certify") {
      Certify(rest);
    } else if (command == "sign") {
      Sign(rest);
    } else {
      throw UsageError();
    }
  } catch (const std::exception& error) {
    std::cerr << "verna-lift-sign: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
