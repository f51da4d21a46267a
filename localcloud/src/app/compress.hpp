// Whole-body compression for served files: gzip (zlib) and brotli. Each
// returns nullopt when the library fails; callers then send the body as is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lc::app {

std::optional<std::string> gzip_compress(std::string_view data);
std::optional<std::string> brotli_compress(std::string_view data);

}  // namespace lc::app
