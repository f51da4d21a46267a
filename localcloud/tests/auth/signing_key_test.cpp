// The signing key against answers the openssl command computed
// (rsa_fixtures.hpp): RSASSA-PKCS1-v1_5 is deterministic, so a fixed key
// signs a fixed message into one signature on every platform. The same
// tests run on Linux (OpenSSL) and on Windows (CNG), so a key file and the
// tokens it signs mean the same on both.
#include "auth/crypto.hpp"
#include "auth/rsa_key_der.hpp"
#include "common/base64.hpp"
#include "common/random.hpp"
#include "rsa_fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace lc::auth {
namespace {

using namespace lc::auth::fixtures;
namespace fs = std::filesystem;

struct Fixture {
  std::string_view pkcs8, pkcs1, keyId, signature;
};
const Fixture kFixtures[] = {{kRsa2048Pkcs8, kRsa2048Pkcs1, kRsa2048KeyId, kRsa2048Signature},
                             {kRsa1024Pkcs8, kRsa1024Pkcs1, kRsa1024KeyId, kRsa1024Signature}};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for one test, removed after it.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("lc-key-" + random_token(6));
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(SigningKeyKnownAnswers, AnOpenSslKeySignsWhatOpenSslSigned) {
  for (const auto& f : kFixtures) {
    for (std::string_view pem : {f.pkcs8, f.pkcs1}) {
      auto key = SigningKey::fromPem(pem);
      ASSERT_TRUE(key) << key.error();
      EXPECT_EQ(base64url_encode(key->sign(kMessage)), f.signature);
      EXPECT_EQ(key->keyId(), f.keyId);
      // Written back as the server writes keys: PKCS#8, as OpenSSL wrote it.
      // CNG gives the private exponent back as it computes it (a different
      // but equally valid d, e.g. modulo (p-1)(q-1) where OpenSSL reduces
      // modulo their lcm); everything else is the same.
      const std::string written = key->pem();
#ifdef _WIN32
      auto parts = rsa_der::parsePrivateKeyPem(written);
      ASSERT_TRUE(parts) << parts.error();
      auto want = rsa_der::parsePrivateKeyPem(f.pkcs8).value();
      want.d = parts->d;
      EXPECT_EQ(*parts, want);
      EXPECT_EQ(base64url_encode(SigningKey::fromPem(written).value().sign(kMessage)), f.signature);
#else
      EXPECT_EQ(written, f.pkcs8);
#endif
    }
  }
}

TEST(SigningKeyKnownAnswers, AnOpenSslSignatureVerifiesAndNothingElseDoes) {
  for (const auto& f : kFixtures) {
    auto key = SigningKey::fromPem(f.pkcs8);
    ASSERT_TRUE(key) << key.error();
    const std::string signature = base64url_decode(f.signature).value();
    EXPECT_TRUE(key->verify(kMessage, signature));
    std::string flipped = signature;
    flipped[flipped.size() / 2] ^= 1;
    std::string message(kMessage);
    message.back() ^= 1;
    EXPECT_FALSE(key->verify(message, signature));
    EXPECT_FALSE(key->verify(kMessage, flipped));
    EXPECT_FALSE(key->verify(kMessage, signature.substr(1)));
    EXPECT_FALSE(key->verify(kMessage, std::string(1, '\0') + signature));
    EXPECT_FALSE(key->verify(kMessage, ""));
    EXPECT_FALSE(key->verify(kMessage, std::string(signature.size(), '\0')));
    EXPECT_FALSE(key->verify(kMessage, std::string(signature.size(), '\xff')));
  }
  // The other key's signature of the same message.
  auto key = SigningKey::fromPem(kRsa2048Pkcs8).value();
  EXPECT_FALSE(key.verify(kMessage, base64url_decode(kRsa1024Signature).value()));
}

TEST(SigningKeyKnownAnswers, RefusesWhatIsNotAnRsaPrivateKey) {
  for (std::string_view pem : {kEcPkcs8, kRsa1024Public,
                               std::string_view("-----BEGIN PRIVATE KEY-----\nAAAA\n"
                                                "-----END PRIVATE KEY-----\n"),
                               std::string_view("")}) {
    auto key = SigningKey::fromPem(pem);
    EXPECT_FALSE(key) << pem;
    EXPECT_FALSE(key.error().empty());
  }
  EXPECT_NE(SigningKey::fromPem(kEcPkcs8).error().find("not an RSA key"), std::string::npos)
      << SigningKey::fromPem(kEcPkcs8).error();
}

TEST(SigningKeyKnownAnswers, AKeyMadeHereIsWrittenAsOpenSslWritesIt) {
  const SigningKey made = SigningKey::generate().value();
  const std::string pem = made.pem();
  ASSERT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << pem.substr(0, 40);
  auto parts = rsa_der::parsePrivateKeyPem(pem);
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->n.size(), 256u);  // 2048 bits
  EXPECT_EQ(parts->e, std::string("\x01\x00\x01", 3));
  EXPECT_EQ(rsa_der::privateKeyPem(*parts), pem);
  // The key id is the public key's, whichever way the key arrived.
  EXPECT_EQ(
      made.keyId(),
      base64url_encode(sha256(rsa_der::encodePublicKeyInfo(parts->n, parts->e)).substr(0, 12)));
  auto again = SigningKey::fromPem(pem);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->keyId(), made.keyId());
  EXPECT_EQ(again->sign(kMessage), made.sign(kMessage));
  EXPECT_TRUE(made.verify(kMessage, again->sign(kMessage)));
  EXPECT_NE(made.keyId(), SigningKey::generate().value().keyId());
}

TEST(SigningKeyFile, AKeyWrittenHereLoadsBackAndAKeyFromLinuxIsUsedAsIs) {
  TempDir dir;
  const std::string path = (dir.path / "key.pem").string();
  auto first = SigningKey::loadOrCreate(path);
  ASSERT_TRUE(first) << first.error();
  const std::string signature = first->sign(kMessage);
  ASSERT_TRUE(fs::exists(path));
  const std::string written = readFile(path);
  EXPECT_EQ(written, first->pem());
  auto loaded = SigningKey::loadOrCreate(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->keyId(), first->keyId());
  EXPECT_EQ(loaded->sign(kMessage), signature);
  EXPECT_TRUE(loaded->verify(kMessage, signature));

  // A folder made by the Linux build: its key (either form) is read, not replaced.
  for (std::string_view pem : {kRsa2048Pkcs8, kRsa2048Pkcs1}) {
    const std::string other =
        (dir.path / ("linux-" + std::to_string(pem.size()) + ".pem")).string();
    std::ofstream(other, std::ios::binary) << pem;
    auto key = SigningKey::loadOrCreate(other);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->keyId(), kRsa2048KeyId);
    EXPECT_EQ(base64url_encode(key->sign(kMessage)), kRsa2048Signature);
    EXPECT_EQ(readFile(other), pem);
  }
}

TEST(SigningKeyFile, OwnersOfOneMissingFileAgreeOnOneKey) {
  TempDir dir;
  const std::string path = (dir.path / "key.pem").string();
  std::vector<SigningKey> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(SigningKey::loadOrCreate(path).value());
  std::vector<std::string> kids(keys.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < keys.size(); ++i)
    threads.emplace_back([&, i] { kids[i] = keys[i].keyId(); });
  for (auto& t : threads) t.join();
  auto stored = SigningKey::fromPem(readFile(path));
  ASSERT_TRUE(stored) << stored.error();
  for (const auto& kid : kids) EXPECT_EQ(kid, stored->keyId());
  // Only the key file is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(SigningKeyFile, ADamagedFileIsRefusedWithItsName) {
  TempDir dir;
  const fs::path path = dir.path / "key.pem";
  for (const std::string& text : {std::string("-----BEGIN PRIVATE KEY-----\ngarbage\n"),
                                  std::string(kEcPkcs8), std::string(70 * 1024, 'A')}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    auto key = SigningKey::loadOrCreate(path.string());
    EXPECT_FALSE(key);
    EXPECT_NE(key.error().find("key.pem"), std::string::npos) << key.error();
    EXPECT_EQ(readFile(path), text);  // never replaced
  }
}

#ifdef _WIN32
// CNG is given the key's integers separately and may work some of them out
// from others. Whatever it keeps, a key never signs with integers that do
// not belong together: one whose prime does not divide its modulus is
// refused, and one whose private exponents are wrong is refused or (where
// CNG works them out again from the primes) signs as the intact key does.
TEST(SigningKeyKnownAnswers, AKeyWhosePartsDoNotMatchNeverSignsWrongly) {
  const auto intact = rsa_der::parsePrivateKeyPem(kRsa1024Pkcs8).value();
  auto badPrime = intact;
  badPrime.p.back() ^= 2;
  auto key = SigningKey::fromPem(rsa_der::privateKeyPem(badPrime));
  EXPECT_FALSE(key);
  EXPECT_NE(key.error().find("do not match"), std::string::npos) << key.error();

  auto badExponents = intact;
  badExponents.d.back() ^= 2;
  badExponents.dp.back() ^= 2;
  badExponents.dq.back() ^= 2;
  key = SigningKey::fromPem(rsa_der::privateKeyPem(badExponents));
  if (key)
    EXPECT_EQ(base64url_encode(key->sign(kMessage)), kRsa1024Signature);
  else
    EXPECT_NE(key.error().find("do not match"), std::string::npos) << key.error();
}
#endif

}  // namespace
}  // namespace lc::auth
