// The few cryptographic operations sign-in needs: SHA-256, constant-time
// comparison and an RSA key that signs and verifies RS256 (RSASSA-PKCS1-v1_5
// with SHA-256). The key is the platform's: OpenSSL on Linux
// (crypto_openssl.cpp), CNG on Windows (crypto_win32.cpp); what does not
// depend on it (the key id, the key file, comparison) is crypto.cpp. The key
// file is OpenSSL's PEM of the private key on both, so a data folder moves
// between them.
#pragma once

#include "auth/result.hpp"
#include "common/random.hpp"
#include "shared/digest.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace lc::auth {

// 32-byte SHA-256 digest of `data`.
using mb::crypto::sha256;
// Compares secrets without leaking where they differ through timing.
bool constantTimeEquals(std::string_view a, std::string_view b);

// An RSA key made only when it is first needed: generating 2048 bits takes
// a few hundred milliseconds that a server start should not wait for. Copies
// share one key; the first use from any thread makes it, exactly once.
class SigningKey {
 public:
  // A fresh 2048-bit RSA key, kept in memory, made on first use.
  static Result<SigningKey> generate();
  // A PEM private key: PKCS#8 ("BEGIN PRIVATE KEY", what pem() writes) or
  // PKCS#1 ("BEGIN RSA PRIVATE KEY").
  static Result<SigningKey> fromPem(std::string_view pem);
  // Loads the PEM key at `path`; when the file does not exist yet, the key is
  // made on first use and written there readable by its owner only (or
  // loaded, if another process wrote it meanwhile). The key never appears in
  // a log.
  static Result<SigningKey> loadOrCreate(const std::string& path);

  // The private key as PKCS#8 PEM, byte for byte as OpenSSL writes it.
  std::string pem() const;
  // The RS256 signature of `data`; empty only if the platform fails.
  std::string sign(std::string_view data) const;
  // False for every signature while a key made on first use is not made
  // yet: nothing can have been signed with it.
  bool verify(std::string_view data, std::string_view signature) const;
  // A short stable identifier of the public key, used as the JWT "kid": the
  // first 12 bytes of the SHA-256 of its DER SubjectPublicKeyInfo, base64url.
  const std::string& keyId() const;

 private:
  // The platform's RSA key, defined by crypto_openssl.cpp or crypto_win32.cpp
  // together with the functions below; immutable once made, so copies and
  // threads share it.
  struct Key;
  using KeyPtr = std::shared_ptr<const Key>;
  static Result<KeyPtr> generateKey();  // 2048 bits, e = 65537
  static Result<KeyPtr> parseKey(std::string_view pem);
  static std::string keyPem(const Key& key);
  static std::string publicKeyInfo(const Key& key);  // DER SubjectPublicKeyInfo
  static std::string signWith(const Key& key, std::string_view data);
  static bool verifyWith(const Key& key, std::string_view data, std::string_view signature);

  struct State;
  explicit SigningKey(KeyPtr key);
  explicit SigningKey(std::shared_ptr<State> state);
  static Result<SigningKey> loadOrCreateNow(const std::string& path);
  // The key, made now if this is its first use; null if making it failed.
  const State& ready() const;
  std::shared_ptr<State> state_;
};

}  // namespace lc::auth
