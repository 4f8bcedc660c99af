#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace glowmere::update {

// Ed25519 verification (RFC 8032) of a 64-byte signature over `message` with a 32-byte public key.
// False for any other sizes and whenever libsodium cannot start; never throws.
bool checkEd25519Signature(QByteArrayView signature, QByteArrayView publicKey,
                           QByteArrayView message) noexcept;

}  // namespace glowmere::update
