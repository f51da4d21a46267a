// The key file codec against keys the openssl command made (rsa_fixtures.hpp),
// and against hostile files. Runs on both platforms; on Linux,
// rsa_key_der_openssl_test.cpp also holds it to OpenSSL's library.
#include "auth/rsa_key_der.hpp"
#include "common/base64.hpp"
#include "rsa_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc::auth::rsa_der {
namespace {

using namespace lc::auth::fixtures;

// The DER inside a PEM text.
std::string derOf(std::string_view pem) {
  std::string body;
  while (!pem.empty()) {
    const auto end = pem.find('\n');
    const std::string_view line = pem.substr(0, end);
    pem.remove_prefix(end == std::string_view::npos ? pem.size() : end + 1);
    if (line.rfind("-----", 0) != 0) body.append(line);
  }
  return base64_decode(body).value();
}

std::string tlv(unsigned char tag, std::string_view contents) {
  std::string out(1, static_cast<char>(tag));
  if (contents.size() < 0x80) {
    out += static_cast<char>(contents.size());
  } else if (contents.size() < 0x100) {
    out += '\x81';
    out += static_cast<char>(contents.size());
  } else {
    out += '\x82';
    out += static_cast<char>(contents.size() >> 8);
    out += static_cast<char>(contents.size() & 0xff);
  }
  return out + std::string(contents);
}
std::string seq(std::string_view contents) { return tlv(0x30, contents); }
std::string intRaw(std::string_view contents) { return tlv(0x02, contents); }
const std::string kVersion0 = intRaw(std::string(1, '\0'));
const std::string kRsaAlgorithm =
    seq(tlv(0x06, std::string_view("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9)) + tlv(0x05, {}));

// A PKCS#1 body from raw INTEGER contents, for keys no encoder would write.
std::string pkcs1(const std::vector<std::string>& contents,
                  const std::string& version = kVersion0) {
  std::string body = version;
  for (const auto& c : contents) body += intRaw(c);
  return seq(body);
}
std::string pkcs8Around(const std::string& inner, const std::string& algorithm = kRsaAlgorithm) {
  return seq(kVersion0 + algorithm + tlv(0x04, inner));
}

const std::vector<std::string> kSmallKey = {
    std::string("\x00\xc5", 2), "\x03", "\x07", "\x0b", "\x11", "\x01", "\x02", "\x05"};

TEST(RsaKeyDer, ReadsBothFormsOpenSslWritesOfOneKey) {
  for (auto [p8, p1] :
       {std::pair{kRsa2048Pkcs8, kRsa2048Pkcs1}, std::pair{kRsa1024Pkcs8, kRsa1024Pkcs1}}) {
    auto a = parsePrivateKeyPem(p8);
    auto b = parsePrivateKeyPem(p1);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->e, std::string("\x01\x00\x01", 3));
    EXPECT_TRUE(a->n.size() == 256 || a->n.size() == 128) << a->n.size();
    for (const std::string* part : {&a->n, &a->d, &a->p, &a->q, &a->dp, &a->dq, &a->qinv}) {
      ASSERT_FALSE(part->empty());
      EXPECT_NE(part->front(), '\0');  // magnitudes without leading zeros
    }
    EXPECT_EQ(a->p.size() * 2, a->n.size());
  }
}

TEST(RsaKeyDer, WritesWhatOpenSslWroteByteForByte) {
  struct Case {
    std::string_view pkcs8, pkcs1, spki;
  } cases[] = {{kRsa2048Pkcs8, kRsa2048Pkcs1, kRsa2048PublicKeyInfo},
               {kRsa1024Pkcs8, kRsa1024Pkcs1, kRsa1024PublicKeyInfo}};
  for (const auto& c : cases) {
    auto key = parsePrivateKeyPem(c.pkcs8);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(privateKeyPem(*key), c.pkcs8);
    EXPECT_EQ(rsaPrivateKeyPem(*key), c.pkcs1);
    EXPECT_EQ(encodePrivateKeyInfo(*key), derOf(c.pkcs8));
    EXPECT_EQ(encodeRsaPrivateKey(*key), derOf(c.pkcs1));
    EXPECT_EQ(encodePublicKeyInfo(key->n, key->e), base64_decode(c.spki).value());
    // The DER alone reads the same.
    EXPECT_EQ(parsePrivateKeyInfo(derOf(c.pkcs8)).value(), *key);
    EXPECT_EQ(parseRsaPrivateKey(derOf(c.pkcs1)).value(), *key);
  }
}

TEST(RsaKeyDer, EncodesIntegersMinimallyWhateverTheyHeld) {
  RsaPrivateKey key{
      std::string("\x00\x00\xc5", 3), "\x03", "\x07", "\x0b", "\x11", "\x01", "\x02", "\x05"};
  const std::string der = encodeRsaPrivateKey(key);
  // The high bit of 0xc5 needs a zero byte in front; the two given are dropped.
  EXPECT_EQ(der, pkcs1({std::string("\x00\xc5", 2), "\x03", "\x07", "\x0b", "\x11", "\x01", "\x02",
                        "\x05"}));
  auto back = parseRsaPrivateKey(der);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->n, "\xc5");
  EXPECT_EQ(parsePrivateKeyPem(privateKeyPem(*back)).value(), *back);
  EXPECT_EQ(parsePrivateKeyPem(rsaPrivateKeyPem(*back)).value(), *back);
  // Long integers need long lengths (0x81, 0x82).
  key.n = std::string(kMaxIntegerBytes, '\x7f');
  key.d = std::string(200, '\x80');
  auto big = parsePrivateKeyInfo(encodePrivateKeyInfo(key));
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->n, key.n);
  EXPECT_EQ(big->d, key.d);
}

TEST(RsaKeyDer, ReadsCrlfLinesOtherWidthsAndBlankLinesAroundTheArmor) {
  std::string crlf;
  for (char c : kRsa1024Pkcs8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The same base64 in lines of 76, and the last line without its newline.
  std::string body = base64_encode(derOf(kRsa1024Pkcs8)),
              wide = "\n\n-----BEGIN PRIVATE KEY-----\n";
  for (std::size_t at = 0; at < body.size(); at += 76) wide += body.substr(at, 76) + " \n";
  wide += "-----END PRIVATE KEY-----\n\n";
  std::string unterminated(kRsa1024Pkcs1.substr(0, kRsa1024Pkcs1.size() - 1));
  const auto want = parsePrivateKeyPem(kRsa1024Pkcs8).value();
  for (const std::string& text : {crlf, wide, unterminated}) {
    auto key = parsePrivateKeyPem(text);
    ASSERT_TRUE(key) << key.error() << "\n" << text;
    EXPECT_EQ(*key, want);
  }
}

TEST(RsaKeyDer, RefusesPemThatIsNotOneUnencryptedRsaPrivateKey) {
  const std::string good(kRsa1024Pkcs8);
  const std::string body =
      good.substr(good.find('\n') + 1, good.rfind("-----END") - good.find('\n') - 1);
  const std::string encrypted =
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
      "AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n" +
      body + "-----END RSA PRIVATE KEY-----\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"blank lines", "\n\r\n \n"},
      {"no armor", body},
      {"no END", "-----BEGIN PRIVATE KEY-----\n" + body},
      {"END of another label",
       "-----BEGIN PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----\n"},
      {"PKCS#8 inside an RSA label",
       "-----BEGIN RSA PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----\n"},
      {"text before", "key:\n" + good},
      {"text after", good + "more\n"},
      {"a second key after", good + good},
      {"a blank line inside",
       "-----BEGIN PRIVATE KEY-----\n\n" + body + "-----END PRIVATE KEY-----\n"},
      {"PEM headers", encrypted},
      {"encrypted PKCS#8",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body + "-----END ENCRYPTED PRIVATE KEY-----\n"},
      {"a public key", std::string(kRsa1024Public)},
      {"an EC key", std::string(kEcPkcs8)},
      {"not base64", "-----BEGIN PRIVATE KEY-----\n" + body.substr(0, 10) + "*" + body.substr(11) +
                         "-----END PRIVATE KEY-----\n"},
      {"padding inside",
       "-----BEGIN PRIVATE KEY-----\nAA==\n" + body + "-----END PRIVATE KEY-----\n"},
      {"NUL in a line", "-----BEGIN PRIVATE KEY-----\n" + body.substr(0, 10) +
                            std::string(1, '\0') + body.substr(10) + "-----END PRIVATE KEY-----\n"},
      {"base64 cut short", "-----BEGIN PRIVATE KEY-----\n" + body.substr(0, body.size() - 6) +
                               "\n-----END PRIVATE KEY-----\n"},
      {"too large", good + std::string(kMaxPemBytes, '\n')},
  };
  for (const auto& c : cases) {
    auto key = parsePrivateKeyPem(c.text);
    EXPECT_FALSE(key) << c.what;
    EXPECT_FALSE(key.error().empty()) << c.what;
  }
  EXPECT_NE(parsePrivateKeyPem(kEcPkcs8).error().find("not an RSA key"), std::string::npos);
  EXPECT_NE(parsePrivateKeyPem(encrypted).error().find("headers"), std::string::npos);
}

TEST(RsaKeyDer, RefusesDerThatIsNotStrictlyOneKey) {
  const std::string pkcs8 = derOf(kRsa1024Pkcs8), inner = derOf(kRsa1024Pkcs1);
  std::string indefinite = pkcs1(kSmallKey);
  indefinite[1] = '\x80';
  indefinite += std::string(2, '\0');
  std::string longLength = pkcs1(kSmallKey);
  longLength.insert(1, 1, '\x81');  // 0x81 0x2a: a length that fits one byte, in two
  const std::string zeroOid =
      seq(tlv(0x06, std::string_view("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0a", 9)) + tlv(0x05, {}));
  const std::string ecOid =
      seq(tlv(0x06, std::string_view("\x2a\x86\x48\xce\x3d\x02\x01", 7)) + tlv(0x05, {}));
  const std::string noNull =
      seq(tlv(0x06, std::string_view("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9)));
  const std::string badNull =
      seq(tlv(0x06, std::string_view("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9)) + tlv(0x05, "x"));
  std::vector<std::string> withZero = kSmallKey, negative = kSmallKey, padded = kSmallKey,
                           empty = kSmallKey, huge = kSmallKey,
                           eight(kSmallKey.begin(), kSmallKey.end() - 1);
  withZero[3] = std::string(1, '\0');
  negative[0] = "\xc5";
  padded[1] = std::string("\x00\x03", 2);
  empty[4] = "";
  huge[0] = std::string(1, '\0') + std::string(kMaxIntegerBytes + 1, '\xff');
  std::string deep;
  for (int i = 0; i < 50; ++i) deep = seq(deep);

  struct Case {
    const char* what;
    std::string der;
    bool pkcs8;
  } cases[] = {
      {"empty", "", true},
      {"PKCS#8 with a byte after it", pkcs8 + '\0', true},
      {"PKCS#1 with a byte after it", inner + '\0', false},
      {"PKCS#8 with attributes", seq(kVersion0 + kRsaAlgorithm + tlv(0x04, inner) + tlv(0xa0, {})),
       true},
      {"PKCS#8 version 2", seq(intRaw("\x01") + kRsaAlgorithm + tlv(0x04, inner)), true},
      {"RSA-PSS", pkcs8Around(inner, zeroOid), true},
      {"EC", pkcs8Around(inner, ecOid), true},
      {"no NULL parameters", pkcs8Around(inner, noNull), true},
      {"parameters not NULL", pkcs8Around(inner, badNull), true},
      {"a PKCS#1 key with a byte after it, wrapped", pkcs8Around(inner + '\0'), true},
      {"PKCS#8 given as PKCS#1", pkcs8, false},
      {"PKCS#1 given as PKCS#8", inner, true},
      {"multi-prime (version 1)", pkcs1(kSmallKey, intRaw("\x01")), false},
      {"indefinite length", indefinite, false},
      {"length not in its shortest form", longLength, false},
      {"a zero integer", pkcs1(withZero), false},
      {"a negative integer", pkcs1(negative), false},
      {"an integer with a needless zero byte", pkcs1(padded), false},
      {"an empty integer", pkcs1(empty), false},
      {"an integer too long", pkcs1(huge), false},
      {"seven integers", pkcs1(eight), false},
      {"nine integers", pkcs1([&] {
         auto v = kSmallKey;
         v.push_back("\x01");
         return v;
       }()),
       false},
      {"nested sequences", deep, false},
      {"a length past the end", std::string("\x30\x82\xff\xff\x02\x01\x00", 7), false},
      {"a length of four bytes", std::string("\x30\x84\x00\x00\x00\x03\x02\x01\x00", 9), false},
      {"a high tag number", std::string("\x1f\x81\x00\x00", 4), false},
  };
  ASSERT_TRUE(parseRsaPrivateKey(pkcs1(kSmallKey)));
  ASSERT_TRUE(parsePrivateKeyInfo(pkcs8Around(pkcs1(kSmallKey))));
  for (const auto& c : cases) {
    auto key = c.pkcs8 ? parsePrivateKeyInfo(c.der) : parseRsaPrivateKey(c.der);
    EXPECT_FALSE(key) << c.what;
  }
  EXPECT_NE(parsePrivateKeyInfo(pkcs8Around(inner, ecOid)).error().find("not an RSA key"),
            std::string::npos);
}

TEST(RsaKeyDer, AnyPrefixIsRefusedAndWhatIsAcceptedIsCanonical) {
  const std::string der = derOf(kRsa1024Pkcs8);
  for (std::size_t n = 0; n < der.size(); ++n) {
    EXPECT_FALSE(parsePrivateKeyInfo(der.substr(0, n))) << n;
    EXPECT_FALSE(parseRsaPrivateKey(der.substr(0, n))) << n;
  }
  // Each byte changed in turn: refused, or read as a key that encodes back
  // to exactly the bytes read.
  int accepted = 0;
  for (std::size_t at = 0; at < der.size(); ++at) {
    for (unsigned char mask : {0x01, 0x80, 0xff}) {
      std::string changed = der;
      changed[at] = static_cast<char>(changed[at] ^ mask);
      if (auto key = parsePrivateKeyInfo(changed)) {
        ++accepted;
        EXPECT_EQ(encodePrivateKeyInfo(*key), changed) << at;
      }
    }
  }
  EXPECT_GT(accepted, 0);  // changes inside the integers
}

}  // namespace
}  // namespace lc::auth::rsa_der
