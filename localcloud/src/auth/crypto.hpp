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

// An RSA key made only when it is first needed: generating 2048 bits takes
// a few hundred milliseconds that a server start should not wait for. Copies
// share one key; the first use from any thread makes it, exactly once.
class SigningKey {
 public:
  // A fresh 2048-bit RSA key, kept in memory, made on first use.
  static Result<SigningKey> generate();
  static Result<SigningKey> fromPem(std::string_view pem);
  // Loads the PEM key at `path`; when the file does not exist yet, the key is
  // made on first use and written there with mode 0600 (or loaded, if another
  // process wrote it meanwhile). The key never appears in a log.
  static Result<SigningKey> loadOrCreate(const std::string& path);

  std::string pem() const;
  // The RS256 signature of `data`; empty only if OpenSSL fails.
  std::string sign(std::string_view data) const;
  // False for every signature while a key made on first use is not made
  // yet: nothing can have been signed with it.
  bool verify(std::string_view data, std::string_view signature) const;
  // A short stable identifier of the public key, used as the JWT "kid".
  const std::string& keyId() const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  struct State;
  explicit SigningKey(EVP_PKEY* key);
  explicit SigningKey(std::shared_ptr<State> state);
  static Result<SigningKey> loadOrCreateNow(const std::string& path);
  // The key, made now if this is its first use; null if making it failed.
  const State& ready() const;
  std::shared_ptr<State> state_;
};

}  // namespace lc::auth
