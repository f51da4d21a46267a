// SHA-256 and secure random bytes from the platform (OpenSSL on Linux, CNG
// on Windows): the FIPS 180-2 / NIST example digests, and random bytes that
// are as many as asked and not the same twice.
#include "shared/digest.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mb::crypto {
namespace {

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(Sha256, MatchesTheKnownDigests) {
  struct Case {
    std::string input, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Bytes that are not text, NUL among them (sha256sum's answer).
      {std::string("\x00\xff\x80\x01", 4),
       "6509423fd9da5c225d2f8619ffae394b40f9f7686fee55a38c54b1424ac65f46"},
  };
  for (const auto& c : cases) {
    const std::string digest = sha256(c.input);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(hex(digest), c.digest) << c.input.substr(0, 40);
  }
}

TEST(RandomBytes, GivesAsManyAsAskedAndNeverTheSameTwice) {
  EXPECT_EQ(random_bytes(0).value(), "");
  for (std::size_t count : {1u, 16u, 32u, 1000u})
    EXPECT_EQ(random_bytes(count).value().size(), count);
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(seen.insert(random_bytes(16).value()).second);
  // 4096 bytes hold every byte value, as 4096 unbiased bytes almost surely do.
  const std::string many = random_bytes(4096).value();
  std::set<unsigned char> values(many.begin(), many.end());
  EXPECT_GT(values.size(), 240u);
}

}  // namespace
}  // namespace mb::crypto
