/*
 * Parses and builds resource names and field paths, and reads or edits nested fields in REST JSON,
 * where each map level is wrapped as mapValue and then fields. Names pass through split_name,
 * which separates the database prefix from the path below /documents; the public parsers then use
 * the parity of the segment count to tell documents from collections. Field paths are lists of
 * unescaped segments, and parse_field_path and field_path_string convert between them and dotted
 * text. Failures come back as InvalidArgument statuses, and no state is kept between calls.
 */
#include "firestore/path.hpp"

#include "firestore/value.hpp"

#include <algorithm>

namespace lc::firestore {

using nlohmann::json;

namespace {

Status bad(std::string message) { return Status::error(Code::InvalidArgument, std::move(message)); }

// Decides whether a segment can be printed without backquotes. Bytes outside ASCII letters, digits
// and the underscore fail, so non-English names are printed quoted.
bool simple_segment(const std::string& s) {
  // The cast matters because std::isdigit is undefined for negative char values.
  if (s.empty() || (std::isdigit(static_cast<unsigned char>(s[0])))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Empty parts are kept, so "a//b" gives "a", "", "b" and callers can reject doubled or trailing
// slashes. The parts are views into s and must not outlive it.
std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t slash = s.find('/', start);
    out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

constexpr size_t kMaxNameBytes = 6144;

// Echoes at most 200 bytes of the id, which keeps the message short for a huge input.
Status reserved_id(std::string_view id) {
  return bad("Resource id \"" + std::string(id.substr(0, 200)) + "\" is invalid because it is reserved.");
}

// Splits "projects/P/databases/D/documents[/rest]".
Result<ResourceName> split_name(std::string_view name) {
  if (name.size() > kMaxNameBytes) return bad("Resource name is too long.");
  auto parts = split(name);
  if (parts.size() < 5 || parts[0] != "projects" || parts[2] != "databases" || parts[4] != "documents" ||
      parts[1].empty() || parts[3].empty())
    return bad("Invalid resource name: \"" + std::string(name.substr(0, 200)) + "\"");
  ResourceName out;
  // The 3 counts the slashes between the first four parts: "projects/p/databases/d" is 8 + 1 + 9 +
  // 1 + 3 = 22 bytes.
  out.database = std::string(name.substr(0, parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 3));
  std::string path;
  // A name ending at "documents" skips this loop and gets an empty path, the database root. One
  // ending in "documents/" has an empty sixth part and is refused.
  for (size_t i = 5; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "." || parts[i] == ".." || parts[i].size() > 1500)
      return bad("Invalid resource name: \"" + std::string(name.substr(0, 200)) + "\"");
    if (is_reserved_id(parts[i])) return reserved_id(parts[i]);
    if (i > 5) path += '/';
    path += parts[i];
  }
  out.path = std::move(path);
  return out;
}

// The empty path needs its own case, since counting slashes and adding one would give 1 instead of
// 0.
size_t segment_count(const std::string& path) {
  return path.empty() ? 0 : static_cast<size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

}  // namespace

// Backquotes let a segment contain dots: a.`b.c` gives the two segments a and b.c. Inside them a
// backslash takes the next character literally.
Result<FieldPath> parse_field_path(std::string_view s) {
  if (s.empty()) return bad("Field path must not be empty.");
  if (s.size() > 1500) return bad("Field path is too long.");
  FieldPath out;
  std::string seg;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '`') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        // A backslash that is the last character has nothing to escape; it is taken literally, and
        // the path then fails as unterminated.
        if (s[i] == '\\' && i + 1 < s.size()) {
          seg += s[i + 1];
          i += 2;
        } else if (s[i] == '`') {
          closed = true;
          ++i;
          break;
        } else {
          seg += s[i++];
        }
      }
      if (!closed) return bad("Invalid field path: unterminated quote.");
      // A closing quote must end its segment, so `a`b is refused rather than joined into ab.
      if (i < s.size() && s[i] != '.') return bad("Invalid field path.");
    } else {
      while (i < s.size() && s[i] != '.') seg += s[i++];
    }
    if (seg.empty()) return bad("Invalid field path: empty segment.");
    out.push_back(std::move(seg));
    // A moved-from string has an unspecified value, so it is cleared before the next segment is
    // appended.
    seg.clear();
    if (i < s.size()) {
      ++i;  // the dot
      // Without this check "a." would end the loop unnoticed and parse like "a".
      if (i == s.size()) return bad("Invalid field path: trailing dot.");
    }
  }
  if (out.size() > 100) return bad("Field path is too deep.");
  return out;
}

// Gives one canonical spelling per path, quoting only where needed, so equal paths give equal
// strings; the index code compares fields this way. Parsing the result restores the same segments,
// provided none is empty and the limits hold.
std::string field_path_string(const FieldPath& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) out += '.';
    if (simple_segment(path[i])) {
      out += path[i];
    } else {
      out += '`';
      for (char c : path[i]) {
        // Backquote and backslash are the two characters parse_field_path treats specially inside
        // quotes.
        if (c == '`' || c == '\\') out += '\\';
        out += c;
      }
      out += '`';
    }
  }
  return out;
}

Status check_collection_id(std::string_view id) {
  if (id.empty() || id.find('/') != std::string_view::npos) return bad("Invalid collection id.");
  if (is_reserved_id(id)) return reserved_id(id);
  return {};
}

// Only the whole path counts; a field of that name nested inside a map is an ordinary field.
bool is_name_path(const FieldPath& path) { return path.size() == 1 && path[0] == "__name__"; }

// For a.b this follows a, mapValue, fields, b. The result is the typed value wrapper inside
// `fields`, so it lives only as long as that entry does; null means some step was missing, and an
// empty path also gives null.
const json* get_field(const json& fields, const FieldPath& path) {
  const json* level = &fields;
  for (size_t i = 0; i < path.size(); ++i) {
    if (!level->is_object()) return nullptr;
    auto it = level->find(path[i]);
    if (it == level->end()) return nullptr;
    if (i + 1 == path.size()) return &*it;
    auto m = it->find("mapValue");
    if (m == it->end()) return nullptr;
    auto f = m->find("fields");
    if (f == m->end()) return nullptr;
    level = &*f;
  }
  return nullptr;
}

// The path must not be empty, because its last segment is read unconditionally. Missing maps on
// the way are created.
void set_field(json& fields, const FieldPath& path, json value) {
  json* level = &fields;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    json& child = (*level)[path[i]];
    // Indexing has just inserted a null for a missing key, so absent and non-map values are
    // handled alike. Setting a.b when a is an integer replaces that integer with a map.
    if (!child.is_object() || !child.contains("mapValue")) child = json{{"mapValue", json::object()}};
    json& m = child["mapValue"];
    // An empty map is stored as a mapValue without "fields", so the member has to be added before
    // descending.
    if (!m.contains("fields")) m["fields"] = json::object();
    level = &m["fields"];
  }
  (*level)[path.back()] = std::move(value);
}

// Unlike set_field this creates nothing: if a map on the way is missing, the call returns with
// `fields` unchanged.
void delete_field(json& fields, const FieldPath& path) {
  json* level = &fields;
  std::vector<json*> chain;  // maps on the way, to drop emptied "fields"
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = level->find(path[i]);
    if (it == level->end()) return;
    auto m = it->find("mapValue");
    if (m == it->end()) return;
    auto f = m->find("fields");
    if (f == m->end()) return;
    chain.push_back(&*m);
    level = &*f;
  }
  level->erase(path.back());
  // Keep the canonical empty-map form {"mapValue":{}}.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Deleting b from a map a that holds only b leaves a in place as an empty map; the parent is
    // not deleted with its last field.
    auto f = (*it)->find("fields");
    if (f != (*it)->end() && f->empty()) (*it)->erase("fields");
  }
}

// Compares whole segments, so a is a prefix of a.b but not of ab, and a path is a prefix of
// itself. The size test comes first because std::equal would otherwise read past the end of a
// shorter path.
bool path_is_prefix(const FieldPath& prefix, const FieldPath& path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

Result<ResourceName> parse_document_name(std::string_view name) {
  auto r = split_name(name);
  if (!r) return r;
  const size_t n = segment_count(r->path);
  // Collections and document ids alternate, so a document has an even count: rooms/r1 has 2, while
  // rooms alone has 1 and is refused.
  if (n == 0 || n % 2 != 0 || n > 200)
    return bad("Invalid document name: \"" + std::string(name.substr(0, 200)) + "\"");
  return r;
}

Result<ResourceName> parse_parent_name(std::string_view name) {
  auto r = split_name(name);
  if (!r) return r;
  // Zero segments pass here, unlike in parse_document_name, because the database root can be a
  // parent.
  if (segment_count(r->path) % 2 != 0) return bad("Invalid parent: \"" + std::string(name.substr(0, 200)) + "\"");
  return r;
}

// Accepts exactly the four-part prefix that split_name returns as the database, without
// "/documents".
bool valid_database_name(std::string_view name) {
  auto parts = split(name);
  return parts.size() == 4 && parts[0] == "projects" && parts[2] == "databases" && !parts[1].empty() &&
         !parts[3].empty() && name.size() < 512;
}

// Joins the two halves that split_name separates, without checking either.
std::string document_name(const std::string& database, const std::string& path) {
  return database + "/documents/" + path;
}

// For rooms/r1/msgs/m1 this gives rooms/r1/msgs, and collection_id below reduces that to msgs. A
// path without a slash gives an empty string.
std::string parent_collection(const std::string& doc_path) {
  const size_t slash = doc_path.rfind('/');
  return slash == std::string::npos ? std::string() : doc_path.substr(0, slash);
}

std::string collection_id(const std::string& doc_path) {
  const std::string parent = parent_collection(doc_path);
  const size_t slash = parent.rfind('/');
  return slash == std::string::npos ? parent : parent.substr(slash + 1);
}

std::string document_id(const std::string& doc_path) {
  const size_t slash = doc_path.rfind('/');
  return slash == std::string::npos ? doc_path : doc_path.substr(slash + 1);
}

}  // namespace lc::firestore
