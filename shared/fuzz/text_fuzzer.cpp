// Any bytes through the shared text helpers: the lenient decoder never
// fails and agrees with the strict one wherever that one succeeds, encoding
// round-trips, and the UTF-8 checks agree with each other.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/page_path.hpp"
#include "shared/percent.hpp"
#include "shared/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string lenient = mb::url::percent_decode_lenient(in);
  if (const auto strict = mb::url::percent_decode(in, mb::url::kStrictPath)) {
    if (*strict != lenient || strict->find('\0') != std::string::npos) std::abort();
  }
  if (mb::url::percent_decode_lenient(mb::url::percent_encode(in)) != in) std::abort();
  const auto form = mb::url::percent_decode(mb::url::percent_encode(in), mb::url::kStrictForm);
  if (form.has_value() != (in.find('\0') == std::string::npos) || (form && *form != in)) std::abort();

  const std::string text = mb::utf8::lossy(in);
  if (!mb::utf8::valid(text) || mb::utf8::valid(in) != (text == in)) std::abort();
  if (mb::utf8::code_points(in).has_value() != mb::utf8::valid(in)) std::abort();

  for (const auto slash : {mb::pages::TrailingSlash::folder, mb::pages::TrailingSlash::name}) {
    const auto files = mb::pages::candidate_files(lenient, slash);
    if (files.empty()) std::abort();
    for (const std::string& file : files) {
      if (!lenient.empty() && file.compare(0, lenient.size(), lenient) != 0) std::abort();
    }
  }
  return 0;
}
