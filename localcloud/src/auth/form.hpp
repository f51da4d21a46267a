// URL query strings and application/x-www-form-urlencoded bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lc::auth {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Parses "a=1&b=two+words&c=%2F". Empty pieces (a leading or doubled "&")
// are skipped, a piece without "=" has an empty value, "+" is a space, and a
// piece with a malformed escape or a NUL is left out (as if absent). At most
// `maxFields` pieces are read.
FormFields parseForm(std::string_view text, std::size_t maxFields = 64);

// The first value of `name`, if present.
std::optional<std::string> formValue(const FormFields& fields, std::string_view name);

// Escapes text for HTML element content and attribute values.
std::string htmlEscape(std::string_view text);

}  // namespace lc::auth
