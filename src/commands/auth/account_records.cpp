#include "commands/auth/account_records.h"

#include <array>
#include <cstddef>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/format.h"

namespace zarvo::auth {
namespace {

// How deeply a reply may nest; the records themselves need three levels.
constexpr std::size_t kMaxDepth = 128;

[[noreturn]] void refuse(std::string text) { throw ValueError(std::move(text)); }

// Builds the parsed value like the library's own reader, except that an
// object keeps every entry as it came, a repeated key included: the plain
// reader would keep only one of them, and the record readers must see the
// repetition to refuse it.
class DuplicateKeepingBuilder {
 public:
  Json root;
  std::string error;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(Json(v)); }
  bool string(std::string& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error = without_read_text(without_exception_tag(e.what()));
    return false;
  }

 private:
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  static std::string without_exception_tag(std::string text) {
    if (!text.empty() && text[0] == '[') {
      auto end = text.find("] ");
      if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
  }

  // The library quotes the text it read last ("; last read: '...'"), which
  // in a broken reply can be a token. The position says enough.
  static std::string without_read_text(std::string text) {
    const auto start = text.find("; last read: '");
    if (start == std::string::npos) return text;
    const auto expected = text.rfind("'; expected ");
    if (expected != std::string::npos && expected >= start)
      text.erase(start, expected + 1 - start);
    else
      text.erase(start);
    return text;
  }

  Json* place(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // The object's entry list itself, bypassing the map's one-entry-per-key rule.
    auto& entries = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
    entries.emplace_back(std::move(key_), std::move(value));
    return &entries.back().second;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  // Pointers into a container stay valid while it is the innermost open one:
  // only its own children are added until it closes.
  bool open(Json container) {
    if (open_.size() >= kMaxDepth) {
      error = "recursion limit exceeded";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  std::string key_;
};

Json parse_whole_text(std::string_view text) {
  DuplicateKeepingBuilder builder;
  // Strict: nothing but white space may follow the value.
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true)) {
    refuse(builder.error.empty() ? "invalid JSON" : builder.error);
  }
  return std::move(builder.root);
}

// --- Field readers ---

std::string required_text(const Json& v) { return read_value::text(v); }

OptionalText optional_text(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return read_value::text(v);
}

bool required_boolean(const Json& v) { return read_value::boolean(v); }

User read_user(const Json& v);

// A reply's user: null means none; anything else must be a whole User.
std::optional<User> optional_user(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return read_user(v);
}

template <class Record>
struct Field {
  std::string_view key;
  bool required;
  void (*read)(Record&, const Json&);
};

// Reads a record from its object form (keys in any order, unknown keys
// passed over with whatever value they hold) or its array form (one element
// per field in declared order).
template <class Record, std::size_t N>
Record read_record(const Json& v, std::string_view name, const std::array<Field<Record>, N>& fields) {
  Record record{};
  if (v.is_array()) {
    if (v.size() != N)
      refuse(format_message("invalid length {}, expected struct {} with {} elements",
                            {std::to_string(v.size()), name, std::to_string(N)}));
    for (std::size_t i = 0; i < N; ++i) fields[i].read(record, v[i]);
    return record;
  }
  if (!v.is_object()) read_value::invalid_type(v, "struct " + std::string(name));

  std::array<bool, N> seen{};
  for (auto it = v.begin(); it != v.end(); ++it) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != it.key()) continue;
      if (seen[i]) refuse(format_message("duplicate field `{}`", {fields[i].key}));
      seen[i] = true;
      fields[i].read(record, it.value());
      break;
    }
  }
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i].required && !seen[i]) refuse(format_message("missing field `{}`", {fields[i].key}));
  return record;
}

const std::array<Field<User>, 7> kUserFields{{
    {"id", true, [](User& r, const Json& v) { r.id = required_text(v); }},
    {"email", true, [](User& r, const Json& v) { r.email = required_text(v); }},
    {"emailVerified", true, [](User& r, const Json& v) { r.email_verified = required_boolean(v); }},
    {"authProvider", false, [](User& r, const Json& v) { r.auth_provider = optional_text(v); }},
    {"displayName", false, [](User& r, const Json& v) { r.display_name = optional_text(v); }},
    {"avatar", false, [](User& r, const Json& v) { r.avatar = optional_text(v); }},
    {"createdAt", false, [](User& r, const Json& v) { r.created_at = optional_text(v); }},
}};

const std::array<Field<AuthResponse>, 6> kAuthResponseFields{{
    {"success", true, [](AuthResponse& r, const Json& v) { r.success = required_boolean(v); }},
    {"user", false, [](AuthResponse& r, const Json& v) { r.user = optional_user(v); }},
    {"accessToken", false, [](AuthResponse& r, const Json& v) { r.access_token = optional_text(v); }},
    {"refreshToken", false, [](AuthResponse& r, const Json& v) { r.refresh_token = optional_text(v); }},
    {"message", false, [](AuthResponse& r, const Json& v) { r.message = optional_text(v); }},
    {"error", false, [](AuthResponse& r, const Json& v) { r.error = optional_text(v); }},
}};

const std::array<Field<ProfileResponse>, 4> kProfileResponseFields{{
    {"success", true, [](ProfileResponse& r, const Json& v) { r.success = required_boolean(v); }},
    {"user", false, [](ProfileResponse& r, const Json& v) { r.user = optional_user(v); }},
    {"error", false, [](ProfileResponse& r, const Json& v) { r.error = optional_text(v); }},
    {"message", false, [](ProfileResponse& r, const Json& v) { r.message = optional_text(v); }},
}};

const std::array<Field<RefreshResponse>, 5> kRefreshResponseFields{{
    {"success", true, [](RefreshResponse& r, const Json& v) { r.success = required_boolean(v); }},
    {"accessToken", false, [](RefreshResponse& r, const Json& v) { r.access_token = optional_text(v); }},
    {"refreshToken", false, [](RefreshResponse& r, const Json& v) { r.refresh_token = optional_text(v); }},
    {"error", false, [](RefreshResponse& r, const Json& v) { r.error = optional_text(v); }},
    {"message", false, [](RefreshResponse& r, const Json& v) { r.message = optional_text(v); }},
}};

User read_user(const Json& v) { return read_record(v, "User", kUserFields); }

// Parses the whole text and reads one record from it; any refusal becomes
// the result's error and no part of the record comes out.
template <class Record, class Reader>
Result<Record> deserialize(std::string_view text, Reader reader) {
  try {
    return reader(parse_whole_text(text));
  } catch (const ValueError& e) {
    return Result<Record>::failure(e.what());
  } catch (const std::exception& e) {
    // The JSON library's own failures (e.g. memory) are refusals too.
    return Result<Record>::failure(e.what());
  }
}

Json optional_json(const OptionalText& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Result<User> deserialize_user(std::string_view text) { return deserialize<User>(text, read_user); }

Result<AuthResponse> deserialize_auth_response(std::string_view text) {
  return deserialize<AuthResponse>(
      text, [](const Json& v) { return read_record(v, "AuthResponse", kAuthResponseFields); });
}

Result<ProfileResponse> deserialize_profile_response(std::string_view text) {
  return deserialize<ProfileResponse>(
      text, [](const Json& v) { return read_record(v, "ProfileResponse", kProfileResponseFields); });
}

Result<RefreshResponse> deserialize_refresh_response(std::string_view text) {
  return deserialize<RefreshResponse>(
      text, [](const Json& v) { return read_record(v, "RefreshResponse", kRefreshResponseFields); });
}

Json user_json(const User& user) {
  Json out = Json::object();
  out["id"] = user.id;
  out["email"] = user.email;
  out["emailVerified"] = user.email_verified;
  out["authProvider"] = optional_json(user.auth_provider);
  out["displayName"] = optional_json(user.display_name);
  out["avatar"] = optional_json(user.avatar);
  out["createdAt"] = optional_json(user.created_at);
  return out;
}

Json auth_result_json(const AuthResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["user"] = result.user ? user_json(*result.user) : Json(nullptr);
  out["message"] = optional_json(result.message);
  out["error"] = optional_json(result.error);
  return out;
}

std::string serialize_user(const User& user) { return to_json_text(user_json(user)); }

std::string serialize_auth_result(const AuthResult& result) { return to_json_text(auth_result_json(result)); }

}  // namespace zarvo::auth
