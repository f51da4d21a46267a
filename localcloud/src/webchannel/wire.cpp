#include "webchannel/wire.hpp"

#include "http/server.hpp"
#include "http/url.hpp"

#include <charconv>

namespace lc::webchannel {

std::string frame(std::string_view payload) {
  std::string out = std::to_string(payload.size());
  out += '\n';
  out += payload;
  return out;
}

std::string frame_arrays(const std::vector<std::string_view>& arrays) {
  size_t length = 2 + (arrays.empty() ? 0 : arrays.size() - 1);
  for (auto a : arrays) length += a.size();
  std::string out = std::to_string(length);
  out.reserve(out.size() + 1 + length);
  out += "\n[";
  for (size_t i = 0; i < arrays.size(); ++i) {
    if (i) out += ',';
    out += arrays[i];
  }
  out += ']';
  return out;
}

std::optional<Params> parse_params(std::string_view text, size_t max_params) {
  Params out;
  size_t count = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      if (++count > max_params) return std::nullopt;
      const size_t eq = pair.find('=');
      auto key = http::percent_decode(pair.substr(0, eq), true);
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : http::percent_decode(pair.substr(eq + 1), true);
      if (!key || !value) return std::nullopt;
      out[*key] = std::move(*value);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

std::optional<int64_t> int_param(const Params& params, const std::string& name) {
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  int64_t v = 0;
  const auto& s = it->second;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<ForwardBatch> parse_forward_body(std::string_view body, std::string& error) {
  auto params = parse_params(body);
  if (!params) {
    error = "Malformed form body.";
    return std::nullopt;
  }
  ForwardBatch out;
  if (auto h = params->find("headers"); h != params->end()) out.headers = h->second;
  auto count = int_param(*params, "count");
  if (!count) {
    // A body without maps (e.g. an empty POST) carries nothing to do.
    if (params->count("count")) {
      error = "Invalid count.";
      return std::nullopt;
    }
    return out;
  }
  if (*count < 0 || *count > 1000) {
    error = "Invalid count.";
    return std::nullopt;
  }
  if (*count == 0) return out;
  auto ofs = int_param(*params, "ofs");
  if (!ofs || *ofs < 0) {
    error = "Invalid ofs.";
    return std::nullopt;
  }
  out.offset = *ofs;
  for (int64_t i = 0; i < *count; ++i) {
    auto it = params->find("req" + std::to_string(i) + "___data__");
    if (it == params->end()) {
      error = "Missing req" + std::to_string(i) + "___data__.";
      return std::nullopt;
    }
    out.maps.push_back(std::move(it->second));
  }
  return out;
}

std::map<std::string, std::string> parse_header_block(std::string_view block) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < block.size() && out.size() < 100) {
    size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      std::string name(line.substr(0, colon));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      out[name] = std::string(value);
    }
    start = end + 2;
  }
  return out;
}

}  // namespace lc::webchannel
