/*
 * Implements hashing and random bytes on CNG. Hashing shares one lazily opened provider and throws
 * on failure; random bytes use the system's preferred generator without a provider handle and
 * report failure as nullopt.
 */
#include "shared/digest.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <stdexcept>

namespace mb::crypto {

namespace {

// The SHA-256 provider, opened once for the process; CNG allows its use
// from any thread.
class Sha256Provider {
 public:
  Sha256Provider() {
    // A failed open leaves a null handle instead of throwing here; sha256 checks for it on each
    // call.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) handle_ = nullptr;
  }
  ~Sha256Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Sha256Provider(const Sha256Provider&) = delete;
  Sha256Provider& operator=(const Sha256Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

std::string sha256(std::string_view data) {
  // Opened on the first call; C++ makes this initialization happen once even when threads race.
  static const Sha256Provider provider;
  std::string digest(32, '\0');
  // BCryptHash takes a non-const pointer for its input, hence the cast; the data is only read.
  auto* input = reinterpret_cast<UCHAR*>(const_cast<char*>(data.data()));
  // The length parameter is a ULONG, so longer data is refused before the cast would cut it.
  if (!provider.get() || data.size() > ULONG_MAX ||
      !BCRYPT_SUCCESS(BCryptHash(provider.get(), nullptr, 0, input, static_cast<ULONG>(data.size()),
                                 reinterpret_cast<UCHAR*>(digest.data()), 32)))
    throw std::runtime_error("SHA-256 failed");
  return digest;
}

std::optional<std::string> random_bytes(std::size_t count) {
  if (count > ULONG_MAX) return std::nullopt;
  std::string out(count, '\0');
  if (count > 0 && !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<UCHAR*>(out.data()),
                                                   static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  return out;
}

}  // namespace mb::crypto
