// Resource names ("projects/P/databases/D/documents/rooms/r1") and field
// paths ("a.b", "`odd name`.x") as the REST API spells them.
#pragma once

#include "firestore/status.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace lc::firestore {

using FieldPath = std::vector<std::string>;

Result<FieldPath> parse_field_path(std::string_view text);
std::string field_path_string(const FieldPath& path);
bool is_name_path(const FieldPath& path);  // "__name__", the document key

// Lookups in a "fields" map; nested segments go through mapValue.fields.
const nlohmann::json* get_field(const nlohmann::json& fields, const FieldPath& path);
void set_field(nlohmann::json& fields, const FieldPath& path, nlohmann::json value);
void delete_field(nlohmann::json& fields, const FieldPath& path);
bool path_is_prefix(const FieldPath& prefix, const FieldPath& path);

// A full document or parent name split into the database
// ("projects/P/databases/D") and the path below ".../documents"
// ("rooms/r1", or "" for the root).
struct ResourceName {
  std::string database;
  std::string path;
};

// Ids "__…__" are reserved (numeric "__id<n>__" excepted) and refused in
// every name below.
// A collection id of a query.
Status check_collection_id(std::string_view id);
// A document name: an even, non-zero number of segments below /documents.
Result<ResourceName> parse_document_name(std::string_view name);
// A query parent: the documents root or a document.
Result<ResourceName> parse_parent_name(std::string_view name);
// "projects/P/databases/D" alone.
bool valid_database_name(std::string_view name);

std::string document_name(const std::string& database, const std::string& path);
std::string parent_collection(const std::string& doc_path);  // "users/u1/tasks/t1" -> "users/u1/tasks"
std::string collection_id(const std::string& doc_path);      // -> "tasks"
std::string document_id(const std::string& doc_path);        // -> "t1"

}  // namespace lc::firestore
