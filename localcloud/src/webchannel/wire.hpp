// WebChannel wire formats: length-prefixed frames, the form-encoded
// forward-channel body (count, ofs, req<i>___data__, headers), URL query
// parameters and the "Name:Value\r\n" header block of the handshake.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::webchannel {

// "<length>\n<payload>"; the payload must be ASCII so length == characters.
std::string frame(std::string_view payload);
// The frame of the JSON array of `arrays` ("[a,b,...]"), built in one piece.
std::string frame_arrays(const std::vector<std::string_view>& arrays);

// Query or form parameters; later duplicates overwrite earlier ones.
// nullopt for malformed escapes or too many parameters.
using Params = std::map<std::string, std::string>;
std::optional<Params> parse_params(std::string_view text, size_t max_params = 1000);

struct ForwardBatch {
  std::optional<std::string> headers;  // the raw header block, handshake only
  int64_t offset = 0;                  // map id of maps[0]
  std::vector<std::string> maps;       // JSON texts
};

// Parses a forward-channel body; `error` explains a refusal.
std::optional<ForwardBatch> parse_forward_body(std::string_view body, std::string& error);

// "Authorization:Bearer x\r\nContent-Type:text/plain\r\n" -> lower-case names.
std::map<std::string, std::string> parse_header_block(std::string_view block);

// Optional signed integer parameter; nullopt when absent or malformed.
std::optional<int64_t> int_param(const Params& params, const std::string& name);

}  // namespace lc::webchannel
