// Argument readers: every command reads its arguments through these, so a
// missing or mistyped argument is answered the same way everywhere.
#include <cmath>
#include <limits>

#include "lib/dispatcher.h"
#include "lib/format.h"

namespace zarvo {
namespace read_value {

// How the JSON reader names the value it found, e.g. "integer `-1`".
std::string describe(const Json& v) {
  // Scalars are shown with their value, arrays and objects by kind only, so a large argument does
  // not fill the message.
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + to_json_text(v) + "`";
    case Json::value_t::string: return "string " + to_json_text(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// For a value of the wrong kind. It throws on every call, and integer() relies on that: it ends
// with this call and has no return after it.
void invalid_type(const Json& v, std::string_view expected) {
  throw ValueError("invalid type: " + describe(v) + ", expected " + std::string(expected));
}

// For a value of the right kind that is out of range.
void invalid_value(const Json& v, std::string_view expected) {
  throw ValueError("invalid value: " + describe(v) + ", expected " + std::string(expected));
}

namespace {

// Integers only: a number written with a fraction or an exponent is a float
// to the JSON reader, even when its value is whole.
template <class T>
T integer(const Json& v, std::string_view expected) {
  // This test must come first, because is_number_integer() is also true for unsigned values. Read
  // as int64, a number above its maximum would turn negative.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    // For u32 the limit is 4294967295, so 4294967296 is refused rather than wrapped to 0.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) invalid_value(v, expected);
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The upper bound is compared as unsigned so that it also works for u64. The n > 0 test keeps
    // negative numbers out of that cast: -5 would become a huge number and be refused for i32. For
    // u32 the minimum is 0, so -1 fails the first test.
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      invalid_value(v, expected);
    return static_cast<T>(n);
  }
  invalid_type(v, expected);
}

}  // namespace

std::string text(const Json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

std::string path(const Json& v) {
  std::string path = text(v);
  // A JSON string may hold a NUL, but C file functions stop at the first one, so the path used
  // would be shorter than the path given.
  if (path.find('\0') != std::string::npos)
    throw ValueError("invalid value: " + describe(v) + ", expected a path without NUL characters (\\u0000)");
  return path;
}

bool boolean(const Json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::uint32_t u32(const Json& v) { return integer<std::uint32_t>(v, "u32"); }
std::int32_t i32(const Json& v) { return integer<std::int32_t>(v, "i32"); }
std::uint64_t u64(const Json& v) { return integer<std::uint64_t>(v, "u64"); }

// Whole numbers are accepted too: 2 reads as 2.0. Integers beyond 2^53 may be rounded.
double f64(const Json& v) {
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}

float f32(const Json& v) {
  if (!v.is_number()) invalid_type(v, "f32");
  // Narrowing keeps the nearest float, so 0.1 does not come back as exactly the same double.
  return static_cast<float>(v.get<double>());
}

}  // namespace read_value

namespace {

// The first bad item throws out of the loop, so a caller gets the whole list or none of it. An
// empty array gives an empty list; null is not a sequence and is refused.
template <class T, class Reader>
std::vector<T> list_of(const Json& v, Reader reader) {
  if (!v.is_array()) read_value::invalid_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const Json& item : v) out.push_back(reader(item));
  return out;
}

}  // namespace

// Returns the error instead of throwing it, so the throw stays visible at the call site.
ArgumentError Args::invalid(std::string_view key, std::string_view reason) const {
  return ArgumentError(format_message("invalid args `{}` for command `{}`: {}", {key, command_, reason}));
}

// A bytes payload throws even for an optional argument, since it has no keys at all. The returned
// pointer refers into payload_ and must not outlive this object.
const Json* Args::optional(std::string_view key) const {
  const Json* object = std::get_if<Json>(&payload_);
  if (!object)
    throw invalid(key, format_message("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      {command_, key}));
  // A payload that is JSON but no object counts as having no arguments: optional ones read as
  // absent, and required() reports the key as missing.
  if (!object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// Only an absent key is missing here. An explicit null is returned like any other value, and it is
// up to the reader to refuse it.
const Json& Args::required(std::string_view key) const {
  const Json* value = optional(key);
  if (!value) throw invalid(key, format_message("command {} missing required key {}", {command_, key}));
  return *value;
}

std::string Args::text(std::string_view key) const { return read(key, read_value::text); }
bool Args::boolean(std::string_view key) const { return read(key, read_value::boolean); }
std::uint32_t Args::u32(std::string_view key) const { return read(key, read_value::u32); }
std::int32_t Args::i32(std::string_view key) const { return read(key, read_value::i32); }
float Args::f32(std::string_view key) const { return read(key, read_value::f32); }
std::uint64_t Args::u64(std::string_view key) const { return read(key, read_value::u64); }

std::optional<std::uint32_t> Args::optional_u32(std::string_view key) const {
  const Json* value = optional(key);
  // Absent and null both mean "not given". Any other value must still pass the reader, so the text
  // "5" is an error and not an empty result.
  if (!value || value->is_null()) return std::nullopt;
  return read(key, read_value::u32);
}

std::optional<std::uint64_t> Args::optional_u64(std::string_view key) const {
  const Json* value = optional(key);
  if (!value || value->is_null()) return std::nullopt;
  return read(key, read_value::u64);
}

std::vector<std::string> Args::text_list(std::string_view key) const {
  return read(key, [](const Json& v) { return list_of<std::string>(v, read_value::text); });
}

std::optional<std::vector<std::string>> Args::optional_text_list(std::string_view key) const {
  const Json* value = optional(key);
  // An empty array is a given value: it yields an empty list, distinct from no list.
  if (!value || value->is_null()) return std::nullopt;
  return text_list(key);
}

std::string Args::path(std::string_view key) const { return read(key, read_value::path); }

std::vector<std::string> Args::path_list(std::string_view key) const {
  // Each item goes through the path reader, so the NUL check holds for lists as well.
  return read(key, [](const Json& v) { return list_of<std::string>(v, read_value::path); });
}

std::vector<std::uint32_t> Args::u32_list(std::string_view key) const {
  // The u32 range check applies to each item; one -1 fails the whole list.
  return read(key, [](const Json& v) { return list_of<std::uint32_t>(v, read_value::u32); });
}

}  // namespace zarvo
