#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

struct evp_md_ctx_st;

namespace glowmere::update {

// Incremental SHA-256 through libcrypto's EVP interface (which uses the CPU's SHA instructions).
// Feed bytes with update() in any pieces, then take the digest once; a finished hasher refuses
// further use with a state error rather than hash from a wiped state.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(Sha256Hasher&&) noexcept;
  Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

  void update(QByteArrayView bytes);
  // The 32-byte digest.
  QByteArray finish();
  // The digest as 64 lower-case hexadecimal digits.
  QString finishHex();

  // The digest of a whole buffer, as 64 lower-case hexadecimal digits.
  static QString hexOf(QByteArrayView bytes);

  // Frees what libcrypto keeps for the calling thread (its error state among others). A pooled
  // worker thread that hashed calls it at the end of its job: the thread may outlive the job and
  // even the application object, and that state would only go when the thread does.
  static void releaseThreadState() noexcept;

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
  bool finished_ = false;
};

}  // namespace glowmere::update
