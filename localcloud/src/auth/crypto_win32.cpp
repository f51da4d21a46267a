// The signing key on Windows: a CNG (bcrypt) RSA key. Its file is read and
// written through rsa_key_der, in the PEM the Linux build's OpenSSL writes.
#include "auth/crypto.hpp"

#include "auth/rsa_key_der.hpp"

#include <windows.h>
// bcrypt.h needs the types windows.h defines.
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace lc::auth {

namespace {

constexpr ULONG kKeyBits = 2048;

// The RSA provider, opened once for the process; CNG allows its use from
// any thread.
class RsaProvider {
 public:
  RsaProvider() {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_RSA_ALGORITHM, nullptr, 0)))
      handle_ = nullptr;
  }
  ~RsaProvider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  RsaProvider(const RsaProvider&) = delete;
  RsaProvider& operator=(const RsaProvider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

BCRYPT_ALG_HANDLE rsaProvider() {
  static const RsaProvider provider;
  return provider.get();
}

std::string cngError(std::string_view what, NTSTATUS status) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  return std::string(what) + " (CNG status " + code + ")";
}

// Bytes that held private key material are cleared before they are freed.
struct Secret {
  std::vector<UCHAR> bytes;
  ~Secret() {
    if (!bytes.empty()) SecureZeroMemory(bytes.data(), bytes.size());
  }
};

void wipe(std::string& s) {
  if (!s.empty()) SecureZeroMemory(s.data(), s.size());
}

void wipe(rsa_der::RsaPrivateKey& k) {
  for (std::string* part : {&k.n, &k.e, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv}) wipe(*part);
}

std::string_view withoutLeadingZeros(std::string_view bytes) {
  while (!bytes.empty() && bytes.front() == '\0') bytes.remove_prefix(1);
  return bytes;
}

// Appends `value` as exactly `width` big-endian bytes; false if it is wider.
bool appendPadded(std::vector<UCHAR>& out, std::string_view value, std::size_t width) {
  value = withoutLeadingZeros(value);
  if (value.size() > width) return false;
  out.insert(out.end(), width - value.size(), 0);
  out.insert(out.end(), value.begin(), value.end());
  return true;
}

// BCRYPT_RSAFULLPRIVATE_BLOB: the header, then e, n, p, q, dp, dq, qinv (the
// last three as wide as their prime) and d (as wide as n), big-endian.
Result<bool> fullPrivateBlob(const rsa_der::RsaPrivateKey& k, std::vector<UCHAR>& out) {
  const std::string_view n = withoutLeadingZeros(k.n), e = withoutLeadingZeros(k.e);
  const std::string_view p = withoutLeadingZeros(k.p), q = withoutLeadingZeros(k.q);
  if (n.empty() || e.empty() || p.empty() || q.empty())
    return fail("signing key has a zero integer");
  ULONG bits = static_cast<ULONG>(n.size() - 1) * 8;
  for (auto top = static_cast<unsigned char>(n.front()); top != 0; top >>= 1) ++bits;
  BCRYPT_RSAKEY_BLOB header{};
  header.Magic = BCRYPT_RSAFULLPRIVATE_MAGIC;
  header.BitLength = bits;
  header.cbPublicExp = static_cast<ULONG>(e.size());
  header.cbModulus = static_cast<ULONG>(n.size());
  header.cbPrime1 = static_cast<ULONG>(p.size());
  header.cbPrime2 = static_cast<ULONG>(q.size());
  out.assign(reinterpret_cast<const UCHAR*>(&header),
             reinterpret_cast<const UCHAR*>(&header) + sizeof header);
  const bool fits = appendPadded(out, e, e.size()) && appendPadded(out, n, n.size()) &&
                    appendPadded(out, p, p.size()) && appendPadded(out, q, q.size()) &&
                    appendPadded(out, k.dp, p.size()) && appendPadded(out, k.dq, q.size()) &&
                    appendPadded(out, k.qinv, p.size()) && appendPadded(out, k.d, n.size());
  if (!fits) return fail("signing key's integers do not fit together");
  return true;
}

// The integers of a BCRYPT_RSAFULLPRIVATE_BLOB (or, with `full` false, the
// n and e of a BCRYPT_RSAPUBLIC_BLOB).
bool fromBlob(const std::vector<UCHAR>& blob, bool full, rsa_der::RsaPrivateKey& k) {
  if (blob.size() < sizeof(BCRYPT_RSAKEY_BLOB)) return false;
  BCRYPT_RSAKEY_BLOB header;
  std::memcpy(&header, blob.data(), sizeof header);
  std::string_view rest(reinterpret_cast<const char*>(blob.data()) + sizeof header,
                        blob.size() - sizeof header);
  auto take = [&rest](std::size_t size, std::string& into) {
    if (size > rest.size()) return false;
    into.assign(withoutLeadingZeros(rest.substr(0, size)));
    rest.remove_prefix(size);
    return true;
  };
  if (!take(header.cbPublicExp, k.e) || !take(header.cbModulus, k.n)) return false;
  if (!full) return header.Magic == BCRYPT_RSAPUBLIC_MAGIC;
  return header.Magic == BCRYPT_RSAFULLPRIVATE_MAGIC && take(header.cbPrime1, k.p) &&
         take(header.cbPrime2, k.q) && take(header.cbPrime1, k.dp) && take(header.cbPrime2, k.dq) &&
         take(header.cbPrime1, k.qinv) && take(header.cbModulus, k.d) && rest.empty();
}

bool exportBlob(BCRYPT_KEY_HANDLE key, LPCWSTR type, std::vector<UCHAR>& out) {
  ULONG size = 0;
  if (!BCRYPT_SUCCESS(BCryptExportKey(key, nullptr, type, nullptr, 0, &size, 0))) return false;
  out.assign(size, 0);
  if (!BCRYPT_SUCCESS(BCryptExportKey(key, nullptr, type, out.data(), size, &size, 0)))
    return false;
  out.resize(size);
  return true;
}

}  // namespace

struct SigningKey::Key {
  Key(BCRYPT_KEY_HANDLE h, ULONG bytes, std::string info)
      : handle(h), modulusBytes(bytes), spki(std::move(info)) {}
  ~Key() { BCryptDestroyKey(handle); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // Takes ownership of `handle`, destroying it on failure too.
  static Result<KeyPtr> adopt(BCRYPT_KEY_HANDLE handle) {
    rsa_der::RsaPrivateKey pub;
    std::vector<UCHAR> blob;
    if (!exportBlob(handle, BCRYPT_RSAPUBLIC_BLOB, blob) || !fromBlob(blob, false, pub) ||
        pub.n.empty()) {
      BCryptDestroyKey(handle);
      return fail("could not read the RSA public key");
    }
    return KeyPtr(std::make_shared<const Key>(handle, static_cast<ULONG>(pub.n.size()),
                                              rsa_der::encodePublicKeyInfo(pub.n, pub.e)));
  }

  BCRYPT_KEY_HANDLE handle;
  ULONG modulusBytes;
  std::string spki;  // DER SubjectPublicKeyInfo
  // CNG promises nothing about one key handle used by two threads at once.
  mutable std::mutex use;
};

Result<SigningKey::KeyPtr> SigningKey::generateKey() {
  BCRYPT_ALG_HANDLE rsa = rsaProvider();
  if (!rsa) return fail("could not generate an RSA key: CNG has no RSA provider");
  BCRYPT_KEY_HANDLE handle = nullptr;
  NTSTATUS status = BCryptGenerateKeyPair(rsa, &handle, kKeyBits, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(cngError("could not generate an RSA key", status));
  status = BCryptFinalizeKeyPair(handle, 0);
  if (!BCRYPT_SUCCESS(status)) {
    BCryptDestroyKey(handle);
    return fail(cngError("could not generate an RSA key", status));
  }
  return Key::adopt(handle);
}

Result<SigningKey::KeyPtr> SigningKey::parseKey(std::string_view pem) {
  auto parsed = rsa_der::parsePrivateKeyPem(pem);
  if (!parsed) return fail(parsed.error());
  Secret blob;
  auto built = fullPrivateBlob(*parsed, blob.bytes);
  const std::string publicKey = rsa_der::encodePublicKeyInfo(parsed->n, parsed->e);
  wipe(*parsed);
  if (!built) return fail(built.error());
  BCRYPT_ALG_HANDLE rsa = rsaProvider();
  if (!rsa) return fail("could not load the signing key: CNG has no RSA provider");
  if (blob.bytes.size() > ULONG_MAX) return fail("signing key is too large");
  BCRYPT_KEY_HANDLE handle = nullptr;
  const NTSTATUS status =
      BCryptImportKeyPair(rsa, nullptr, BCRYPT_RSAFULLPRIVATE_BLOB, &handle, blob.bytes.data(),
                          static_cast<ULONG>(blob.bytes.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return fail(cngError("signing key is not a usable RSA key", status));
  auto key = Key::adopt(handle);
  if (!key) return key;
  // Integers that do not belong together are refused, not signed with. CNG
  // may take some of them as given and work out others (Wine's keeps only e,
  // p and q): the public key must come out as the file has it, and sign what
  // it verifies.
  if ((*key)->spki != publicKey) return fail("signing key's private and public parts do not match");
  static constexpr std::string_view kProbe = "localcloud signing key check";
  const std::string probe = signWith(**key, kProbe);
  if (probe.empty() || !verifyWith(**key, kProbe, probe))
    return fail("signing key's private and public parts do not match");
  return key;
}

std::string SigningKey::keyPem(const Key& key) {
  Secret blob;
  rsa_der::RsaPrivateKey parts;
  {
    std::lock_guard lock(key.use);
    if (!exportBlob(key.handle, BCRYPT_RSAFULLPRIVATE_BLOB, blob.bytes)) return {};
  }
  if (!fromBlob(blob.bytes, true, parts)) return {};
  std::string pem = rsa_der::privateKeyPem(parts);
  wipe(parts);
  return pem;
}

std::string SigningKey::publicKeyInfo(const Key& key) { return key.spki; }

std::string SigningKey::signWith(const Key& key, std::string_view data) {
  try {
    std::string digest = sha256(data);
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    std::string signature(key.modulusBytes, '\0');
    ULONG length = 0;
    std::lock_guard lock(key.use);
    const NTSTATUS status = BCryptSignHash(
        key.handle, &padding, reinterpret_cast<UCHAR*>(digest.data()),
        static_cast<ULONG>(digest.size()), reinterpret_cast<UCHAR*>(signature.data()),
        static_cast<ULONG>(signature.size()), &length, BCRYPT_PAD_PKCS1);
    if (!BCRYPT_SUCCESS(status) || length != signature.size()) return {};
    return signature;
  } catch (const std::exception&) {
    return {};
  }
}

bool SigningKey::verifyWith(const Key& key, std::string_view data, std::string_view signature) {
  // As OpenSSL: a signature is exactly as long as the modulus.
  if (signature.size() != key.modulusBytes) return false;
  try {
    std::string digest = sha256(data);
    std::string copy(signature);
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    std::lock_guard lock(key.use);
    return BCryptVerifySignature(key.handle, &padding, reinterpret_cast<UCHAR*>(digest.data()),
                                 static_cast<ULONG>(digest.size()),
                                 reinterpret_cast<UCHAR*>(copy.data()),
                                 static_cast<ULONG>(copy.size()), BCRYPT_PAD_PKCS1) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lc::auth
