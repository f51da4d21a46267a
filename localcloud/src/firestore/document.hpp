// One stored document: its path below /documents, its fields in REST JSON
// form, and its create/update times in microseconds.
#pragma once

#include "firestore/path.hpp"
#include "firestore/value.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace lc::firestore {

struct Document {
  std::string path;  // "rooms/r1"
  nlohmann::json fields = nlohmann::json::object();
  int64_t create_us = 0;
  int64_t update_us = 0;

  nlohmann::json to_json(const std::string& database) const {
    nlohmann::json out = {{"name", document_name(database, path)},
                          {"createTime", format_timestamp(create_us)},
                          {"updateTime", format_timestamp(update_us)}};
    if (!fields.empty()) out["fields"] = fields;
    return out;
  }
};

}  // namespace lc::firestore
