#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text_validators.h"
#include "platform/file_sha256.h"
#include "platform/owned_handle.h"
#include "sha256/sha256_stream.h"

namespace hoistwarden::core {

using Sha256Digest = shared::Sha256Digest;
using Sha256Step = shared::Sha256Step;

// A component's words for each failing digest step. The digest routines raise the calling
// component's own error class with these words; they have no error class of their own.
struct Sha256FailureMessages {
  std::string_view creation;
  std::string_view seek;
  std::string_view read;
  std::string_view update;
  std::string_view finalization;
  std::string_view finalizedTwice;

  // For a component that reports every failing step with one message.
  static constexpr Sha256FailureMessages Uniform(std::string_view message) {
    return {message, message, message, message, message, message};
  }

  constexpr std::string_view forStep(Sha256Step step) const {
    switch (step) {
      case Sha256Step::creation:
        return creation;
      case Sha256Step::seek:
        return seek;
      case Sha256Step::read:
        return read;
      case Sha256Step::update:
        return update;
      case Sha256Step::finalization:
        return finalization;
    }
    return finalization;
  }
};

template <typename Error>
void RaiseIfSha256Failed(std::optional<Sha256Step> failed, const Sha256FailureMessages& messages) {
  if (failed) {
    throw Error(std::string(messages.forStep(*failed)));
  }
}

inline std::string Sha256DigestHex(const Sha256Digest& digest) {
  return EncodeHexLower({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

// The 32-byte SHA-256 of `bytes`; the empty input gives the digest of the empty string.
template <typename Error>
Sha256Digest Sha256Bytes(std::string_view bytes, const Sha256FailureMessages& messages) {
  Sha256Digest digest;
  RaiseIfSha256Failed<Error>(shared::Sha256OfBytes(bytes, digest), messages);
  return digest;
}

// The SHA-256 of `bytes` as 64 lower-case hex digits.
template <typename Error>
std::string Sha256Hex(std::string_view bytes, const Sha256FailureMessages& messages) {
  return Sha256DigestHex(Sha256Bytes<Error>(bytes, messages));
}

// The SHA-256 of the whole file as 64 lower-case hex digits, read from offset 0 in 64 KiB chunks;
// the file is left positioned at its end.
template <typename Error>
std::string Sha256FileHex(const platform::OwnedHandle& file, const Sha256FailureMessages& messages) {
  Sha256Digest digest;
  RaiseIfSha256Failed<Error>(platform::Sha256OfFile(file, digest), messages);
  return Sha256DigestHex(digest);
}

// An incremental SHA-256 whose result may be taken once.
template <typename Error>
class Sha256Hasher {
 public:
  explicit Sha256Hasher(const Sha256FailureMessages& messages) : messages_(messages) {
    RaiseIfSha256Failed<Error>(stream_.start(), messages_);
  }

  void update(std::string_view bytes) {
    // Finishing wipes the state; adding to it afterwards would hash from nothing.
    if (finished_) {
      throw Error(std::string(messages_.update));
    }
    RaiseIfSha256Failed<Error>(stream_.update(bytes), messages_);
  }

  // A second call fails without touching the state.
  std::string finishHex() {
    if (finished_) {
      throw Error(std::string(messages_.finalizedTwice));
    }
    finished_ = true;
    Sha256Digest digest;
    RaiseIfSha256Failed<Error>(stream_.finish(digest), messages_);
    return Sha256DigestHex(digest);
  }

 private:
  Sha256FailureMessages messages_;
  shared::Sha256Stream stream_;
  bool finished_ = false;
};

}  // namespace hoistwarden::core
