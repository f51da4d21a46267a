/*
 * Turns the REST JSON of one write into a checked Write, and computes what that Write does to a
 * document. Parsing normalises field values and operands up front, so the later steps can compare
 * and combine them without checking them again. Applying is a pure computation: it takes the
 * document as it was and a commit time, and returns the new state, the transform results and
 * whether anything changed. Within an update, preconditions come first, then the fields or mask,
 * then the transforms in their listed order.
 */
#include "firestore/write.hpp"

#include <cmath>
#include <limits>

namespace lc::firestore {

using nlohmann::json;

namespace {

Status bad(std::string message) { return Status::error(Code::InvalidArgument, std::move(message)); }

// Every key other than fieldPath counts as a kind, so an object naming two kinds, or none, is
// refused by the count at the end, whatever the loop has stored by then.
Result<FieldTransform> parse_transform(const json& t) {
  if (!t.is_object()) return bad("Invalid field transform.");
  auto fp = t.find("fieldPath");
  if (fp == t.end() || !fp->is_string()) return bad("Field transform needs a fieldPath.");
  auto field = parse_field_path(fp->get_ref<const std::string&>());
  if (!field) return field.status();
  FieldTransform out;
  out.field = std::move(*field);
  int kinds = 0;
  for (const auto& [key, value] : t.items()) {
    if (key == "fieldPath") continue;
    ++kinds;
    if (key == "setToServerValue") {
      // A value that is not a string also compares unequal, so it is refused here too.
      if (value != "REQUEST_TIME") return bad("Unsupported server value.");
      out.kind = FieldTransform::Kind::ServerTime;
    } else if (key == "increment" || key == "maximum" || key == "minimum") {
      auto v = normalize_value(value);
      if (!v) return v.status();
      if (!is_number(*v)) return bad("The operand of " + key + " must be a number.");
      out.kind = key == "increment" ? FieldTransform::Kind::Increment
                 : key == "maximum" ? FieldTransform::Kind::Maximum
                                    : FieldTransform::Kind::Minimum;
      out.operand = std::move(*v);
    } else if (key == "appendMissingElements" || key == "removeAllFromArray") {
      // The operand arrives as a bare array body, so it is wrapped as a full value to let
      // normalize_value check its elements. The wrapper comes off again below, leaving a plain
      // JSON array.
      auto v = normalize_value(json{{"arrayValue", value}});
      if (!v) return v.status();
      const auto& av = v->at("arrayValue");
      // An empty array normalises to {} without "values", so that case becomes an empty list,
      // which apply_transform can loop over.
      out.operand = av.contains("values") ? av.at("values") : json::array();
      out.kind = key == "appendMissingElements" ? FieldTransform::Kind::AppendMissing
                                                : FieldTransform::Kind::RemoveAll;
    } else {
      return bad("Unknown field transform: " + key.substr(0, 40));
    }
  }
  if (kinds != 1) return bad("A field transform needs exactly one kind.");
  return out;
}

// Two integers stay an integer and saturate instead of wrapping: the int64 maximum plus 1 stays at
// the maximum. If either side is a double the sum is a double, so 1 + 0.5 gives 1.5.
json add_numbers(const json& a, const json& b) {
  auto x = integer_of(a), y = integer_of(b);
  if (x && y) {
    int64_t r;
    // Overflow needs both operands to have the same sign, so the sign of one tells which limit was
    // passed.
    if (__builtin_add_overflow(*x, *y, &r))
      r = *y > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return integer_value(r);
  }
  return double_value(double_of(a) + double_of(b));
}

json pick_number(const json& current, const json& operand, bool maximum) {
  // NaN on either side gives NaN: it sorts first, so minimum picks it already.
  if (is_nan(current) || is_nan(operand)) return double_value(std::nan(""));
  // On a tie the current value is chosen.
  const int c = compare_values(current, operand);
  const json& chosen = maximum ? (c >= 0 ? current : operand) : (c <= 0 ? current : operand);
  if (is_integer(current) && is_integer(operand)) return chosen;
  // With mixed types the result is a double even when the integer wins: the maximum of integer 5
  // and double 3.5 is double 5.0.
  if (is_integer(chosen)) return double_value(double_of(chosen));
  return chosen;
}

// `current` is null when the field doesn't exist. Numeric transforms then store the operand
// itself, as they do over a non-number, and array transforms start from an empty list.
json apply_transform(const FieldTransform& t, const json* current, int64_t commit_us) {
  switch (t.kind) {
    case FieldTransform::Kind::ServerTime: return timestamp_value(commit_us);
    case FieldTransform::Kind::Increment:
      if (!current || !is_number(*current)) return t.operand;
      return add_numbers(*current, t.operand);
    case FieldTransform::Kind::Maximum:
    case FieldTransform::Kind::Minimum:
      if (!current || !is_number(*current)) return t.operand;
      return pick_number(*current, t.operand, t.kind == FieldTransform::Kind::Maximum);
    case FieldTransform::Kind::AppendMissing: {
      json values = json::array();
      if (current && is_array(*current) && current->at("arrayValue").contains("values"))
        values = current->at("arrayValue").at("values");
      for (const auto& v : t.operand) {
        bool present = false;
        // Compares against the list as it grows, so duplicates within the operand are added once:
        // [1,2] with operand [2,3,3] becomes [1,2,3].
        for (const auto& e : values) present = present || values_equal(e, v);
        if (!present) values.push_back(v);
      }
      // An empty result must be written as {} to match the normalised form of an empty array.
      return values.empty() ? json{{"arrayValue", json::object()}} : json{{"arrayValue", {{"values", values}}}};
    }
    case FieldTransform::Kind::RemoveAll: {
      json values = json::array();
      if (current && is_array(*current) && current->at("arrayValue").contains("values")) {
        for (const auto& e : current->at("arrayValue").at("values")) {
          bool remove = false;
          // Drops every equal element, not just the first: [1,2,1] with operand [1] becomes [2].
          for (const auto& v : t.operand) remove = remove || values_equal(e, v);
          if (!remove) values.push_back(e);
        }
      }
      return values.empty() ? json{{"arrayValue", json::object()}} : json{{"arrayValue", {{"values", values}}}};
    }
  }
  return json{{"nullValue", "NULL_VALUE"}};
}

}  // namespace

// An explicit null for updateMask, updateTransforms or currentDocument counts as absent, while a
// null exists or updateTime is refused.
Result<Write> parse_write(const json& w) {
  if (!w.is_object()) return bad("Invalid write: expected an object.");
  Write out;
  int kinds = 0;
  // Points into `w`, so the name is checked and parsed once for all three kinds.
  const json* name = nullptr;
  if (auto it = w.find("update"); it != w.end()) {
    ++kinds;
    out.kind = Write::Kind::Update;
    if (!it->is_object()) return bad("Invalid update.");
    auto n = it->find("name");
    if (n == it->end() || !n->is_string()) return bad("An update needs a document name.");
    name = &*n;
    if (auto f = it->find("fields"); f != it->end() && !f->is_null()) {
      auto fields = normalize_fields(*f);
      if (!fields) return fields.status();
      out.fields = std::move(*fields);
    }
  }
  if (auto it = w.find("delete"); it != w.end()) {
    ++kinds;
    out.kind = Write::Kind::Delete;
    if (!it->is_string()) return bad("Invalid delete.");
    name = &*it;
  }
  if (auto it = w.find("verify"); it != w.end()) {
    ++kinds;
    out.kind = Write::Kind::Verify;
    if (!it->is_string()) return bad("Invalid verify.");
    name = &*it;
  }
  if (w.contains("transform")) return bad("Standalone transform writes are not supported.");
  if (kinds != 1 || !name) return bad("A write needs exactly one of update, delete or verify.");
  auto rn = parse_document_name(name->get_ref<const std::string&>());
  if (!rn) return rn.status();
  out.database = std::move(rn->database);
  out.path = std::move(rn->path);

  if (auto it = w.find("updateMask"); it != w.end() && !it->is_null()) {
    if (out.kind != Write::Kind::Update || !it->is_object()) return bad("Invalid updateMask.");
    // A mask without fieldPaths is stored as an empty list, which differs from no mask: the empty
    // one leaves existing fields alone, while no mask replaces them all.
    std::vector<FieldPath> mask;
    if (auto p = it->find("fieldPaths"); p != it->end() && !p->is_null()) {
      if (!p->is_array()) return bad("Invalid updateMask.");
      for (const auto& s : *p) {
        if (!s.is_string()) return bad("Invalid updateMask.");
        auto fp = parse_field_path(s.get_ref<const std::string&>());
        if (!fp) return fp.status();
        mask.push_back(std::move(*fp));
      }
    }
    out.mask = std::move(mask);
  }
  if (auto it = w.find("updateTransforms"); it != w.end() && !it->is_null()) {
    if (out.kind != Write::Kind::Update || !it->is_array()) return bad("Invalid updateTransforms.");
    for (const auto& t : *it) {
      auto ft = parse_transform(t);
      if (!ft) return ft.status();
      out.transforms.push_back(std::move(*ft));
    }
  }
  if (auto it = w.find("currentDocument"); it != w.end() && !it->is_null()) {
    if (!it->is_object()) return bad("Invalid precondition.");
    if (auto e = it->find("exists"); e != it->end()) {
      if (!e->is_boolean()) return bad("Invalid precondition.");
      out.exists = e->get<bool>();
    }
    if (auto u = it->find("updateTime"); u != it->end()) {
      auto t = u->is_string() ? parse_timestamp(u->get_ref<const std::string&>()) : std::nullopt;
      if (!t) return bad("Invalid precondition updateTime.");
      out.update_time = *t;
    }
    if (out.exists && out.update_time) return bad("A precondition takes exists or updateTime, not both.");
  }
  return out;
}

// An empty `before` means the document doesn't exist. Preconditions are checked for all kinds
// before any state is computed, so a failed one yields only an error.
Result<WriteOutcome> apply_write(const std::optional<Document>& before, const Write& w, int64_t commit_us) {
  const std::string shown = w.database + "/documents/" + w.path;
  if (w.exists) {
    if (*w.exists && !before) return Status::error(Code::NotFound, "No document to update: " + shown);
    if (!*w.exists && before) return Status::error(Code::AlreadyExists, "Document already exists: " + shown);
  }
  if (w.update_time && (!before || before->update_us != *w.update_time))
    return Status::error(Code::FailedPrecondition, "The document was changed since it was read: " + shown);

  WriteOutcome out;
  switch (w.kind) {
    case Write::Kind::Verify: out.after = before; return out;
    case Write::Kind::Delete:
      // Deleting a missing document succeeds but reports no change; `after` stays empty either
      // way.
      out.changed = before.has_value();
      return out;
    case Write::Kind::Update: break;
  }
  Document doc;
  doc.path = w.path;
  doc.create_us = before ? before->create_us : commit_us;
  doc.update_us = commit_us;
  if (w.mask) {
    doc.fields = before ? before->fields : json::object();
    // A masked path found in the write is set, and one absent from it is deleted. With {a:1, b:2,
    // c:3} stored, a mask of a and b and fields {a:9}, the result is {a:9, c:3}.
    for (const auto& path : *w.mask) {
      if (const json* v = get_field(w.fields, path)) set_field(doc.fields, path, *v);
      else delete_field(doc.fields, path);
    }
  } else {
    doc.fields = w.fields;
  }
  // Each transform sees the fields left by the mask and by earlier transforms: two increments by 2
  // on a field holding 1 give results 3 and 5.
  for (const auto& t : w.transforms) {
    json result = apply_transform(t, get_field(doc.fields, t.field), commit_us);
    set_field(doc.fields, t.field, result);
    // Moved only after set_field has used it, and kept in the order of the transforms.
    out.transform_results.push_back(std::move(result));
  }
  // A write that changes nothing keeps the document's update time, so a
  // transaction that read it still sees the version it read.
  out.changed = !before || before->fields != doc.fields;
  // `changed` is true whenever `before` is empty, so `before` holds a document here.
  if (!out.changed) doc.update_us = before->update_us;
  out.after = std::move(doc);
  return out;
}

}  // namespace lc::firestore
