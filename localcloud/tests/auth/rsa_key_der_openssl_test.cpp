// Linux only: the key file codec the Windows build uses, held to OpenSSL's
// library on keys it makes now, of several sizes and exponents. What the
// codec reads from OpenSSL's PEM it writes back byte for byte, and a key that
// crossed the codec signs for OpenSSL and verifies what OpenSSL signed.
#include "auth/crypto.hpp"
#include "auth/rsa_key_der.hpp"
#include "rsa_fixtures.hpp"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace lc::auth::rsa_der {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey makeKey(unsigned bits, unsigned exponent) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), &BN_free);
  EVP_PKEY* key = nullptr;
  if (!ctx || !e || EVP_PKEY_keygen_init(ctx.get()) != 1 || BN_set_word(e.get(), exponent) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
      EVP_PKEY_keygen(ctx.get(), &key) != 1)
    return nullptr;
  return Pkey(key);
}

template <class Write>
std::string pemOf(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || write(bio.get()) != 1) return {};
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string bnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return "(missing)";
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

std::string derPublicKey(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int len = i2d_PUBKEY(key, &der);
  if (len <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return out;
}

std::string opensslSign(EVP_PKEY* key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, in, data.size()) != 1)
    return {};
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, in,
                     data.size()) != 1)
    return {};
  sig.resize(len);
  return sig;
}

bool opensslVerify(EVP_PKEY* key, std::string_view data, std::string_view sig) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

TEST(RsaKeyDerAgainstOpenSsl, ReadsAndWritesEveryKeyOpenSslMakesByteForByte) {
  struct Size {
    unsigned bits, exponent;
    int keys;
  } sizes[] = {{512, 3, 4},      {512, 65537, 4}, {1024, 65537, 4}, {1536, 17, 2},
               {2048, 65537, 4}, {2048, 3, 2},    {3072, 65537, 1}};
  for (const auto& size : sizes) {
    // Several keys of most sizes, so that integers with and without their
    // high bit set (a leading zero byte) both occur.
    for (int round = 0; round < size.keys; ++round) {
      SCOPED_TRACE(testing::Message()
                   << size.bits << " bits, e = " << size.exponent << ", key " << round);
      Pkey key = makeKey(size.bits, size.exponent);
      ASSERT_TRUE(key);
      const std::string pkcs8 = pemOf([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      });
      const std::string pkcs1 = pemOf([&](BIO* b) {
        return PEM_write_bio_PrivateKey_traditional(b, key.get(), nullptr, nullptr, 0, nullptr,
                                                    nullptr);
      });
      ASSERT_EQ(pkcs8.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
      ASSERT_EQ(pkcs1.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
      auto parsed = parsePrivateKeyPem(pkcs8);
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(parsePrivateKeyPem(pkcs1).value(), *parsed);
      EXPECT_EQ(privateKeyPem(*parsed), pkcs8);
      EXPECT_EQ(rsaPrivateKeyPem(*parsed), pkcs1);
      EXPECT_EQ(encodePublicKeyInfo(parsed->n, parsed->e), derPublicKey(key.get()));
      EXPECT_EQ(parsed->n, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_N));
      EXPECT_EQ(parsed->e, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_E));
      EXPECT_EQ(parsed->d, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_D));
      EXPECT_EQ(parsed->p, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1));
      EXPECT_EQ(parsed->q, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2));
      EXPECT_EQ(parsed->dp, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1));
      EXPECT_EQ(parsed->dq, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2));
      EXPECT_EQ(parsed->qinv, bnParam(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1));
    }
  }
}

TEST(RsaKeyDerAgainstOpenSsl, AKeyThatCrossedTheCodecSignsAndVerifiesWithOpenSsl) {
  const SigningKey ours = SigningKey::generate().value();
  auto parts = parsePrivateKeyPem(ours.pem());
  ASSERT_TRUE(parts) << parts.error();
  // OpenSSL reads the DER the codec wrote, private and public.
  const std::string der = encodePrivateKeyInfo(*parts),
                    spki = encodePublicKeyInfo(parts->n, parts->e);
  const auto* in = reinterpret_cast<const unsigned char*>(der.data());
  Pkey theirs(d2i_AutoPrivateKey(nullptr, &in, static_cast<long>(der.size())));
  ASSERT_TRUE(theirs);
  in = reinterpret_cast<const unsigned char*>(spki.data());
  Pkey theirPublic(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
  ASSERT_TRUE(theirPublic);
  const std::string_view message = fixtures::kMessage;
  const std::string signedByThem = opensslSign(theirs.get(), message);
  ASSERT_FALSE(signedByThem.empty());
  EXPECT_TRUE(ours.verify(message, signedByThem));
  EXPECT_EQ(ours.sign(message), signedByThem);
  EXPECT_TRUE(opensslVerify(theirPublic.get(), message, ours.sign(message)));
  EXPECT_FALSE(opensslVerify(theirPublic.get(), "other bytes", ours.sign(message)));
}

}  // namespace
}  // namespace lc::auth::rsa_der
