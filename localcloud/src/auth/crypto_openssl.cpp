// The signing key on Linux: an OpenSSL EVP_PKEY.
#include "auth/crypto.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace lc::auth {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Reports the earliest error in this thread's OpenSSL queue, then empties the queue so that
// leftovers are not blamed for a later failure.
std::string opensslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::string out(what);
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    out += ": ";
    out += buf;
  }
  return out;
}

}  // namespace

// Sole owner of the EVP_PKEY: a copy would free it twice, so sharing goes through KeyPtr.
struct SigningKey::Key {
  explicit Key(EVP_PKEY* k) : pkey(k) {}
  ~Key() { EVP_PKEY_free(pkey); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  EVP_PKEY* pkey;
};

Result<SigningKey::KeyPtr> SigningKey::generateKey() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) return fail(opensslError("could not generate an RSA key"));
  return KeyPtr(std::make_shared<const Key>(key));
}

Result<SigningKey::KeyPtr> SigningKey::parseKey(std::string_view pem) {
  // The BIO reads the caller's bytes in place, without a copy. The cast to int cannot overflow
  // because fromPem has already capped the size at 64 KiB.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return fail(opensslError("out of memory"));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) return fail(opensslError("signing key is not a PEM private key"));
  // Owned before the type check, so that refusing a key of another type, such as EC, still frees
  // it.
  auto owned = std::make_shared<const Key>(key);
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) return fail("signing key is not an RSA key");
  return KeyPtr(std::move(owned));
}

std::string SigningKey::keyPem(const Key& key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher leaves the PEM unencrypted; the file's access rights are what protect it.
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
  // freed.
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string SigningKey::publicKeyInfo(const Key& key) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, which is why it is released with
  // OPENSSL_free below.
  int len = i2d_PUBKEY(key.pkey, &der);
  if (len <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return out;
}

std::string SigningKey::signWith(const Key& key, std::string_view data) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  // No padding is set, so RSA keeps its PKCS#1 v1.5 default, which RS256 requires.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.pkey) != 1)
    return {};
  std::size_t len = 0;
  auto* in = reinterpret_cast<const unsigned char*>(data.data());
  // Without an output buffer this call only reports the largest possible signature size, 256 bytes
  // for a 2048-bit key. The second call signs and sets the actual length.
  if (EVP_DigestSign(ctx.get(), nullptr, &len, in, data.size()) != 1) return {};
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, in,
                     data.size()) != 1) {
    return {};
  }
  sig.resize(len);
  return sig;
}

bool SigningKey::verifyWith(const Key& key, std::string_view data, std::string_view signature) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.pkey) != 1)
    return false;
  int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size());
  // A rejected signature can leave errors in the queue; they are dropped so that opensslError does
  // not report them for something else.
  ERR_clear_error();
  // Only 1 means a match: 0 is a mismatch and negative values are other failures, which must not
  // count as true.
  return rc == 1;
}

}  // namespace lc::auth
