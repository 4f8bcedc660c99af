#pragma once

#include <string>

#include "core/json_value.h"

namespace hoistwarden::transactions {

// The expected content of an install payload. The payload verifier of the install strategies
// computes it for a directory; the directory transaction and its recovery require it to equal the
// one they were given. Digests are 64 lower-case hex digits; the executable path is native text
// (UTF-8) relative to the payload root.
struct PayloadIdentity {
  std::string packageId;
  std::string authenticodePublisher;
  std::string packageIdentitySha256;
  std::string stageProvenanceSha256;
  std::string artifactSha256;
  std::string executableRelativePath;
  std::string executableSha256;
  std::string payloadSealSha256;

  PayloadIdentity() = default;
  PayloadIdentity(const PayloadIdentity&) = default;
  PayloadIdentity& operator=(const PayloadIdentity&) = default;
  // A moved-from identity is empty in every field, so it can never equal a real one.
  PayloadIdentity(PayloadIdentity&& other) noexcept;
  PayloadIdentity& operator=(PayloadIdentity&& other) noexcept;
  ~PayloadIdentity() = default;

  // All eight fields equal, byte for byte.
  friend bool operator==(const PayloadIdentity& left, const PayloadIdentity& right) = default;
};

// The journal form: an object of the eight fields, all strings. Parsing requires exactly these keys,
// refuses an empty package id, publisher or path ("empty payload identity field"; the path as
// "invalid journal UTF-8" first) and any digest that is not 64 lower-case hex digits ("invalid
// journal SHA-256"), all kind invalid.
JsonValue SerializePayloadIdentity(const PayloadIdentity& identity);
PayloadIdentity ParsePayloadIdentity(const JsonValue& value);

}  // namespace hoistwarden::transactions
