// The few cryptographic operations sign-in needs, on OpenSSL: SHA-256, constant-time comparison and an RSA key that signs and verifies
// RS256 (RSASSA-PKCS1-v1_5 with SHA-256).
#pragma once

#include "auth/result.hpp"
#include "common/random.hpp"

#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace lc::auth {

// 32-byte SHA-256 digest of `data`.
std::string sha256(std::string_view data);
// Compares secrets without leaking where they differ through timing.
bool constantTimeEquals(std::string_view a, std::string_view b);

class SigningKey {
 public:
  // A fresh 2048-bit RSA key.
  static Result<SigningKey> generate();
  static Result<SigningKey> fromPem(std::string_view pem);
  // Loads the PEM key at `path`, or makes one and writes it there with mode
  // 0600 when the file does not exist yet. The key never appears in a log.
  static Result<SigningKey> loadOrCreate(const std::string& path);

  std::string pem() const;
  // The RS256 signature of `data`; empty only if OpenSSL fails.
  std::string sign(std::string_view data) const;
  bool verify(std::string_view data, std::string_view signature) const;
  // A short stable identifier of the public key, used as the JWT "kid".
  const std::string& keyId() const { return key_id_; }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  explicit SigningKey(EVP_PKEY* key);
  std::shared_ptr<EVP_PKEY> key_;
  std::string key_id_;
};

}  // namespace lc::auth
