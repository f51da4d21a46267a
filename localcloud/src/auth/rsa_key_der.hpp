// The RSA private key file format without a cryptography library: PEM armor,
// base64 and the DER of PKCS#8 (RFC 5208, "BEGIN PRIVATE KEY") wrapping
// PKCS#1's RSAPrivateKey (RFC 8017), or the bare PKCS#1 key ("BEGIN RSA
// PRIVATE KEY"). The Windows build reads and writes the signing key through
// it, so a key file the Linux build wrote (OpenSSL's PEM) loads there and
// back; the Linux tests hold it to OpenSSL's bytes.
//
// It parses file input, so it is strict and bounded: at most kMaxPemBytes of
// text, definite minimal DER lengths only, the one structure above and
// nothing after it, integers non-negative, minimally encoded, non-zero and at
// most kMaxIntegerBytes long. Whatever it accepts, it encodes back to the
// same DER bytes.
#pragma once

#include "auth/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lc::auth::rsa_der {

inline constexpr std::size_t kMaxPemBytes = 64 * 1024;
// 16384-bit keys, the largest the platforms' RSA implementations take.
inline constexpr std::size_t kMaxIntegerBytes = 2048;

// The integers of an RSA private key (RFC 8017 A.1.2), each as big-endian
// bytes without leading zero bytes.
struct RsaPrivateKey {
  std::string n, e, d, p, q, dp, dq, qinv;
  bool operator==(const RsaPrivateKey&) const = default;
};

// A PEM "PRIVATE KEY" (unencrypted PKCS#8 of an rsaEncryption key) or
// "RSA PRIVATE KEY" (PKCS#1, two primes). Blank lines may stand around the
// armor and lines may end in CRLF; anything else outside it is refused.
Result<RsaPrivateKey> parsePrivateKeyPem(std::string_view pem);
// The DER inside each armor.
Result<RsaPrivateKey> parsePrivateKeyInfo(std::string_view der);  // PKCS#8
Result<RsaPrivateKey> parseRsaPrivateKey(std::string_view der);   // PKCS#1

std::string encodePrivateKeyInfo(const RsaPrivateKey& key);  // PKCS#8 DER
std::string encodeRsaPrivateKey(const RsaPrivateKey& key);   // PKCS#1 DER
// PKCS#8 in PEM exactly as OpenSSL writes it (64-character lines, LF).
std::string privateKeyPem(const RsaPrivateKey& key);
// PKCS#1 in PEM, as `openssl pkey -traditional` writes it.
std::string rsaPrivateKeyPem(const RsaPrivateKey& key);
// The DER SubjectPublicKeyInfo (RFC 5280) of the public key (n, e), as
// OpenSSL's i2d_PUBKEY gives it.
std::string encodePublicKeyInfo(std::string_view n, std::string_view e);

}  // namespace lc::auth::rsa_der
