// What the signing key does the same on every platform: made once on first
// use, its id, its file. The key itself is crypto_openssl.cpp's or
// crypto_win32.cpp's.
#include "auth/crypto.hpp"

#include "common/base64.hpp"
#include "common/files.hpp"
#include "shared/path_text.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace lc::auth {

namespace {

// The key file is a few kilobytes; anything much larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
// How often a key published by another process is looked for again when it
// vanished between losing the race and reading it.
constexpr int kPublishAttempts = 3;

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Compare digests so the length of the secret does not leak either.
  std::string da = sha256(a), db = sha256(b);
  unsigned char diff = 0;
  for (std::size_t i = 0; i < da.size(); ++i) diff |= static_cast<unsigned char>(da[i] ^ db[i]);
  return diff == 0 && a.size() == b.size();
}

struct SigningKey::State {
  KeyPtr key;
  std::string key_id;
  std::string path;  // where a key made on first use is kept; empty = memory only
  std::once_flag once;
  std::atomic<bool> made{false};

  void adopt(KeyPtr k) {
    const std::string spki = publicKeyInfo(*k);
    if (!spki.empty()) key_id = base64url_encode(sha256(spki).substr(0, 12));
    key = std::move(k);
    made.store(true, std::memory_order_release);
  }
};

SigningKey::SigningKey(KeyPtr key) : state_(std::make_shared<State>()) {
  state_->adopt(std::move(key));
  std::call_once(state_->once, [] {});
}

SigningKey::SigningKey(std::shared_ptr<State> state) : state_(std::move(state)) {}

const SigningKey::State& SigningKey::ready() const {
  std::call_once(state_->once, [this] {
    if (state_->key) return;
    if (state_->path.empty()) {
      auto key = generateKey();
      if (key)
        state_->adopt(*key);
      else
        std::fprintf(stderr, "localcloud: %s\n", key.error().c_str());
      return;
    }
    // Loads what another process may have written meanwhile, or writes ours.
    auto stored = loadOrCreateNow(state_->path);
    if (stored) {
      const State& s = stored->ready();
      if (s.key) state_->adopt(s.key);
    } else {
      std::fprintf(stderr, "localcloud: %s\n", stored.error().c_str());
    }
  });
  return *state_;
}

const std::string& SigningKey::keyId() const { return ready().key_id; }

Result<SigningKey> SigningKey::generate() { return SigningKey(std::make_shared<State>()); }

Result<SigningKey> SigningKey::fromPem(std::string_view pem) {
  if (pem.size() > kMaxKeyFileBytes) return fail("signing key file is too large");
  auto key = parseKey(pem);
  if (!key) return fail(key.error());
  return SigningKey(std::move(key).value());
}

Result<SigningKey> SigningKey::loadOrCreate(const std::string& path) {
  // Paths are UTF-8 text throughout the server; on Windows a std::string
  // would otherwise be read in the legacy code page.
  auto found = files::read_private(mb::path_from_utf8(path), kMaxKeyFileBytes);
  if (!found) return fail(found.error());
  if (*found) {
    auto key = fromPem(**found);
    if (!key) return fail(path + ": " + key.error());
    return key;
  }
  auto state = std::make_shared<State>();
  state->path = path;
  return SigningKey(std::move(state));
}

Result<SigningKey> SigningKey::loadOrCreateNow(const std::string& path) {
  const std::filesystem::path file = mb::path_from_utf8(path);
  for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
    auto found = files::read_private(file, kMaxKeyFileBytes);
    if (!found) return fail(found.error());
    if (*found) {
      auto key = fromPem(**found);
      if (!key) return fail(path + ": " + key.error());
      return key;
    }
    auto made = generateKey();
    if (!made) return fail(made.error());
    SigningKey key(std::move(made).value());
    const std::string pem = key.pem();
    if (pem.empty()) return fail("could not encode the new signing key");
    // Written whole and synced under a name of this process's own, then
    // linked into place without replacing anything, so a crash never leaves
    // a half-written key behind and two processes agree on one key.
    static std::atomic<unsigned long> counter{0};
    std::filesystem::path tmp = file;
    tmp += "." + std::to_string(files::process_id()) + "-" + std::to_string(counter++) + ".tmp";
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);  // left by an earlier process with this id
    if (auto written = files::write_new(tmp, pem, files::Access::owner_only); !written) {
      std::filesystem::remove(tmp, ignored);
      return fail(written.error());
    }
    const auto published = files::publish_new(tmp, file);
    std::filesystem::remove(tmp, ignored);
    if (!published) return fail(published.error());
    if (*published == files::Published::name_taken) continue;  // another process won the race: use its key
    // The new name survives a crash too; the key works without that.
    (void)files::sync_folder(file.parent_path());
    return key;
  }
  return fail("could not create " + path + ": it kept appearing and vanishing");
}

std::string SigningKey::pem() const {
  const State& s = ready();
  return s.key ? keyPem(*s.key) : std::string();
}

std::string SigningKey::sign(std::string_view data) const {
  const State& s = ready();
  return s.key ? signWith(*s.key, data) : std::string();
}

bool SigningKey::verify(std::string_view data, std::string_view signature) const {
  // A key on disk is loaded at once, so only a key of this run can be pending.
  if (!state_->made.load(std::memory_order_acquire)) return false;
  const State& s = ready();
  return s.key && verifyWith(*s.key, data, signature);
}

}  // namespace lc::auth
