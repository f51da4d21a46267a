// libFuzzer entry point for the signing key file codec (auth/rsa_key_der):
// every input is read as PEM, as PKCS#8 DER and as PKCS#1 DER. Besides not
// crashing, leaking or hitting undefined behaviour, whatever is accepted must
// encode back to exactly the DER that was read, and read again the same.
#include "auth/rsa_key_der.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace lc::auth::rsa_der;

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto key = parsePrivateKeyPem(input)) {
    auto again = parsePrivateKeyPem(privateKeyPem(*key));
    check(again && *again == *key);
    again = parsePrivateKeyPem(rsaPrivateKeyPem(*key));
    check(again && *again == *key);
    check(!encodePublicKeyInfo(key->n, key->e).empty());
  }
  if (auto key = parsePrivateKeyInfo(input)) check(encodePrivateKeyInfo(*key) == input);
  if (auto key = parseRsaPrivateKey(input)) check(encodeRsaPrivateKey(*key) == input);
  return 0;
}
