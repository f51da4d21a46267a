#include "auth/rsa_key_der.hpp"

#include "common/base64.hpp"

#include <array>
#include <cstdint>

namespace lc::auth::rsa_der {

namespace {

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kNull = 0x05;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kSequence = 0x30;

// 1.2.840.113549.1.1.1, rsaEncryption, as DER contents.
constexpr std::string_view kRsaEncryption("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9);

constexpr std::string_view kPkcs8Label = "PRIVATE KEY";
constexpr std::string_view kPkcs1Label = "RSA PRIVATE KEY";

// Reads DER elements one after another from a bounded text. Each read checks
// the tag, takes only definite lengths in their shortest form and never
// reaches past the end; a failed read leaves nothing to trust.
class Reader {
 public:
  explicit Reader(std::string_view in) : rest_(in) {}

  bool element(unsigned char tag, std::string_view& contents) {
    if (rest_.size() < 2 || static_cast<unsigned char>(rest_[0]) != tag) return false;
    const auto first = static_cast<unsigned char>(rest_[1]);
    std::size_t header = 2, length = 0;
    if (first < 0x80) {
      length = first;
    } else if (first == 0x81) {
      if (rest_.size() < 3) return false;
      length = static_cast<unsigned char>(rest_[2]);
      if (length < 0x80) return false;  // fits the short form
      header = 3;
    } else if (first == 0x82) {
      if (rest_.size() < 4) return false;
      length = static_cast<std::size_t>(static_cast<unsigned char>(rest_[2])) << 8 |
               static_cast<unsigned char>(rest_[3]);
      if (length < 0x100) return false;  // fits one length byte
      header = 4;
    } else {
      // Indefinite (0x80), or longer than any key this reads.
      return false;
    }
    if (length > rest_.size() - header) return false;
    contents = rest_.substr(header, length);
    rest_.remove_prefix(header + length);
    return true;
  }

  // A non-negative INTEGER in its minimal encoding, as its magnitude
  // without leading zero bytes (empty for zero).
  bool integer(std::string& magnitude) {
    std::string_view contents;
    if (!element(kInteger, contents) || contents.empty()) return false;
    const auto lead = static_cast<unsigned char>(contents[0]);
    if (lead & 0x80) return false;  // negative
    if (lead == 0 && contents.size() > 1) {
      if (!(static_cast<unsigned char>(contents[1]) & 0x80)) return false;  // a needless zero byte
      contents.remove_prefix(1);
    } else if (lead == 0) {
      contents.remove_prefix(1);  // zero itself
    }
    if (contents.size() > kMaxIntegerBytes) return false;
    magnitude.assign(contents);
    return true;
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

void appendLength(std::string& out, std::size_t length) {
  if (length < 0x80) {
    out += static_cast<char>(length);
    return;
  }
  std::array<char, sizeof(std::size_t)> bytes{};
  std::size_t count = 0;
  for (std::size_t rest = length; rest != 0; rest >>= 8)
    bytes[count++] = static_cast<char>(rest & 0xff);
  out += static_cast<char>(0x80 | count);
  while (count > 0) out += bytes[--count];
}

std::string element(unsigned char tag, std::string_view contents) {
  std::string out(1, static_cast<char>(tag));
  appendLength(out, contents.size());
  out.append(contents);
  return out;
}

std::string integer(std::string_view magnitude) {
  while (!magnitude.empty() && magnitude.front() == '\0') magnitude.remove_prefix(1);
  std::string contents;
  if (magnitude.empty() || (static_cast<unsigned char>(magnitude.front()) & 0x80)) contents += '\0';
  contents.append(magnitude);
  return element(kInteger, contents);
}

std::string rsaAlgorithm() {
  return element(kSequence, element(kOid, kRsaEncryption) + element(kNull, {}));
}

std::string pem(std::string_view label, std::string_view der) {
  const std::string text = base64_encode(der);
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  for (std::size_t at = 0; at < text.size(); at += 64) {
    out.append(text, at, 64);
    out += '\n';
  }
  return out + "-----END " + std::string(label) + "-----\n";
}

// Splits off the next line, without its LF, CR or trailing blanks.
std::string_view nextLine(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

bool isBase64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

}  // namespace

Result<RsaPrivateKey> parseRsaPrivateKey(std::string_view der) {
  Reader outer(der);
  std::string_view body;
  if (!outer.element(kSequence, body) || !outer.done())
    return fail("the RSA key is not one DER sequence");
  Reader in(body);
  std::string version;
  if (!in.integer(version)) return fail("the RSA key has no version");
  if (!version.empty()) return fail("the RSA key is not a two-prime key (version 0)");
  RsaPrivateKey key;
  for (std::string* part : {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qinv}) {
    if (!in.integer(*part)) return fail("the RSA key has a missing or malformed integer");
    if (part->empty()) return fail("the RSA key has a zero integer");
  }
  if (!in.done()) return fail("the RSA key has data after its integers");
  return key;
}

Result<RsaPrivateKey> parsePrivateKeyInfo(std::string_view der) {
  Reader outer(der);
  std::string_view body;
  if (!outer.element(kSequence, body) || !outer.done())
    return fail("the private key is not one DER sequence");
  Reader in(body);
  std::string version;
  if (!in.integer(version) || !version.empty())
    return fail("the private key is not PKCS#8 version 1");
  std::string_view algorithm, oid, null, privateKey;
  if (!in.element(kSequence, algorithm)) return fail("the private key names no algorithm");
  Reader alg(algorithm);
  if (!alg.element(kOid, oid) || oid != kRsaEncryption)
    return fail("signing key is not an RSA key");
  if (!alg.element(kNull, null) || !null.empty() || !alg.done())
    return fail("the RSA key's algorithm parameters are not NULL");
  if (!in.element(kOctetString, privateKey)) return fail("the private key holds no key");
  if (!in.done()) return fail("the private key has attributes or data after the key");
  return parseRsaPrivateKey(privateKey);
}

Result<RsaPrivateKey> parsePrivateKeyPem(std::string_view text) {
  if (text.size() > kMaxPemBytes) return fail("signing key file is too large");
  std::string_view line;
  while (!text.empty() && (line = nextLine(text)).empty()) {
  }
  std::string_view label;
  if (line == "-----BEGIN PRIVATE KEY-----") {
    label = kPkcs8Label;
  } else if (line == "-----BEGIN RSA PRIVATE KEY-----") {
    label = kPkcs1Label;
  } else if (line == "-----BEGIN ENCRYPTED PRIVATE KEY-----") {
    return fail("signing key is encrypted");
  } else {
    return fail("signing key is not a PEM private key");
  }
  const std::string end = "-----END " + std::string(label) + "-----";
  std::string base64;
  bool ended = false;
  while (!text.empty()) {
    line = nextLine(text);
    if (line == end) {
      ended = true;
      break;
    }
    // RFC 1421 headers ("Proc-Type: 4,ENCRYPTED") mean an encrypted key.
    if (line.find(':') != std::string_view::npos)
      return fail("signing key has PEM headers (is it encrypted?)");
    if (line.empty()) return fail("signing key has a blank line inside its armor");
    for (char c : line) {
      if (!isBase64(c)) return fail("signing key is not a PEM private key (not base64)");
    }
    base64.append(line);
  }
  if (!ended) return fail("signing key has no END line");
  while (!text.empty()) {
    if (!nextLine(text).empty()) return fail("signing key file has data after its END line");
  }
  auto der = base64_decode(base64);
  if (!der) return fail("signing key is not a PEM private key (bad base64)");
  return label == kPkcs8Label ? parsePrivateKeyInfo(*der) : parseRsaPrivateKey(*der);
}

std::string encodeRsaPrivateKey(const RsaPrivateKey& key) {
  std::string body = integer({});
  for (const std::string* part :
       {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qinv})
    body += integer(*part);
  return element(kSequence, body);
}

std::string encodePrivateKeyInfo(const RsaPrivateKey& key) {
  return element(kSequence,
                 integer({}) + rsaAlgorithm() + element(kOctetString, encodeRsaPrivateKey(key)));
}

std::string privateKeyPem(const RsaPrivateKey& key) {
  return pem(kPkcs8Label, encodePrivateKeyInfo(key));
}

std::string rsaPrivateKeyPem(const RsaPrivateKey& key) {
  return pem(kPkcs1Label, encodeRsaPrivateKey(key));
}

std::string encodePublicKeyInfo(std::string_view n, std::string_view e) {
  // The BIT STRING's first byte counts its unused bits: none.
  const std::string publicKey = std::string(1, '\0') + element(kSequence, integer(n) + integer(e));
  return element(kSequence, rsaAlgorithm() + element(kBitString, publicKey));
}

}  // namespace lc::auth::rsa_der
