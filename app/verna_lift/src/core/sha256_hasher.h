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

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
  bool finished_ = false;
};

}  // namespace glowmere::update
