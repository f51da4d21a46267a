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

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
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

struct SigningKey::State {
  std::unique_ptr<EVP_PKEY, Free> key;
  std::string key_id;
  std::string path;  // where a key made on first use is kept; empty = memory only
  std::once_flag once;
  std::atomic<bool> made{false};

  void adopt(EVP_PKEY* k) {
    key.reset(k);
    // kid: base64url of the first 12 bytes of SHA-256 over the DER public key.
    unsigned char* der = nullptr;
    int len = i2d_PUBKEY(k, &der);
    if (len > 0) {
      key_id = base64url_encode(sha256(std::string_view(reinterpret_cast<char*>(der), len)).substr(0, 12));
      OPENSSL_free(der);
    }
    made.store(true, std::memory_order_release);
  }
};

namespace {
Result<EVP_PKEY*> generateRsa() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) return fail(opensslError("could not generate an RSA key"));
  return key;
}
}  // namespace

SigningKey::SigningKey(EVP_PKEY* key) : state_(std::make_shared<State>()) {
  state_->adopt(key);
  std::call_once(state_->once, [] {});
}

SigningKey::SigningKey(std::shared_ptr<State> state) : state_(std::move(state)) {}

const SigningKey::State& SigningKey::ready() const {
  std::call_once(state_->once, [this] {
    if (state_->key) return;
    if (state_->path.empty()) {
      auto key = generateRsa();
      if (key) state_->adopt(*key);
      else std::fprintf(stderr, "localcloud: %s\n", key.error().c_str());
      return;
    }
    // Loads what another process may have written meanwhile, or writes ours.
    auto stored = loadOrCreateNow(state_->path);
    if (stored) {
      const State& s = stored->ready();
      if (s.key && EVP_PKEY_up_ref(s.key.get()) == 1) state_->adopt(s.key.get());
    } else {
      std::fprintf(stderr, "localcloud: %s\n", stored.error().c_str());
    }
  });
  return *state_;
}

const std::string& SigningKey::keyId() const { return ready().key_id; }

Result<SigningKey> SigningKey::generate() { return SigningKey(std::make_shared<State>()); }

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
  auto state = std::make_shared<State>();
  state->path = path;
  {
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (in.fd >= 0) return loadOrCreateNow(path);
    if (errno != ENOENT) return fail("could not open " + path + ": " + std::strerror(errno));
  }
  return SigningKey(std::move(state));
}

Result<SigningKey> SigningKey::loadOrCreateNow(const std::string& path) {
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
  auto made = generateRsa();
  if (!made) return fail(made.error());
  SigningKey key(*made);
  std::string pem = key.pem();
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
    if (err == EEXIST) return loadOrCreateNow(path);  // another process won the race
    return fail("could not create " + path + ": " + std::strerror(err));
  }
  ::unlink(tmp.c_str());
  return key;
}

std::string SigningKey::pem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  const State& s = ready();
  if (!s.key || !bio || PEM_write_bio_PrivateKey(bio.get(), s.key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string SigningKey::sign(std::string_view data) const {
  const State& s = ready();
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!s.key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, s.key.get()) != 1) return {};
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
  // A key on disk is loaded at once, so only a key of this run can be pending.
  if (!state_->made.load(std::memory_order_acquire)) return false;
  const State& s = ready();
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!s.key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, s.key.get()) != 1) return false;
  int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size());
  ERR_clear_error();
  return rc == 1;
}

}  // namespace lc::auth
