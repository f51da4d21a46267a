#include "auth/crypto.hpp"

#include "common/base64.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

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

// Closes a file descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string sha256(std::string_view data) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), len);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Compare digests so the length of the secret does not leak either.
  std::string da = sha256(a), db = sha256(b);
  unsigned char diff = 0;
  for (std::size_t i = 0; i < da.size(); ++i) diff |= static_cast<unsigned char>(da[i] ^ db[i]);
  return diff == 0 && a.size() == b.size();
}

void SigningKey::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

SigningKey::SigningKey(EVP_PKEY* key) : key_(key, Free{}) {
  // kid: base64url of the first 12 bytes of SHA-256 over the DER public key.
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(key, &der);
  if (len > 0) {
    key_id_ = base64url_encode(sha256(std::string_view(reinterpret_cast<char*>(der), len)).substr(0, 12));
    OPENSSL_free(der);
  }
}

Result<SigningKey> SigningKey::generate() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) return fail(opensslError("could not generate an RSA key"));
  return SigningKey(key);
}

Result<SigningKey> SigningKey::fromPem(std::string_view pem) {
  if (pem.size() > 64 * 1024) return fail("signing key file is too large");
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return fail(opensslError("out of memory"));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) return fail(opensslError("signing key is not a PEM private key"));
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return fail("signing key is not an RSA key");
  }
  return SigningKey(key);
}

Result<SigningKey> SigningKey::loadOrCreate(const std::string& path) {
  {
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (in.fd >= 0) {
      struct stat st {};
      if (::fstat(in.fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(in.fd, 0600);
      std::string pem;
      char buf[4096];
      ssize_t n;
      while ((n = ::read(in.fd, buf, sizeof buf)) > 0 && pem.size() <= 64 * 1024) pem.append(buf, n);
      if (n < 0) return fail("could not read " + path + ": " + std::strerror(errno));
      auto key = fromPem(pem);
      if (!key) return fail(path + ": " + key.error());
      return key;
    }
    if (errno != ENOENT) return fail("could not open " + path + ": " + std::strerror(errno));
  }
  auto key = generate();
  if (!key) return key;
  std::string pem = key->pem();
  if (pem.empty()) return fail("could not encode the new signing key");
  // Write to a private temporary file, then link it into place so a crash
  // never leaves a half-written key behind.
  std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  {
    Fd out{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (out.fd < 0) return fail("could not create " + tmp + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < pem.size()) {
      ssize_t n = ::write(out.fd, pem.data() + done, pem.size() - done);
      if (n <= 0) return fail("could not write " + tmp + ": " + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(out.fd) != 0) return fail("could not sync " + tmp + ": " + std::strerror(errno));
  }
  if (::link(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    if (err == EEXIST) return loadOrCreate(path);  // another process won the race
    return fail("could not create " + path + ": " + std::strerror(err));
  }
  ::unlink(tmp.c_str());
  return key;
}

std::string SigningKey::pem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string SigningKey::sign(std::string_view data) const {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1) return {};
  std::size_t len = 0;
  auto* in = reinterpret_cast<const unsigned char*>(data.data());
  if (EVP_DigestSign(ctx.get(), nullptr, &len, in, data.size()) != 1) return {};
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, in, data.size()) != 1) {
    return {};
  }
  sig.resize(len);
  return sig;
}

bool SigningKey::verify(std::string_view data, std::string_view signature) const {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1) return false;
  int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size());
  ERR_clear_error();
  return rc == 1;
}

}  // namespace lc::auth
