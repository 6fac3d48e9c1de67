/*
 * Turns the JSON form of the signature options into a struct, and its style and color into the
 * values the signing script is given. One table of named readers serves both accepted forms: an
 * object is matched by name, an array by position. Values are read before completeness is checked,
 * so a wrong value is reported ahead of a missing field or a wrong length.
 */
#include "commands/pdf_sign/signature_options.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"

namespace zarvo {
namespace {

std::uint8_t read_u8(const Json& v) {
  if (!v.is_number_integer()) read_value::invalid_type(v, "u8");  // also true for unsigned numbers
  // Each number is compared in its own signedness, so a huge unsigned value is not converted
  // before the test. 255 passes; 256 and -1 are out of range; 3.0 already failed above as a
  // non-integer.
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 255 : (v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255))
    read_value::invalid_value(v, "u8");
  return static_cast<std::uint8_t>(v.get<std::int64_t>());
}

using FieldReader = std::function<void(SignatureOptions&, const Json&)>;

// The name matters for the object form and its missing-field message; the array form uses only the
// position.
struct Field {
  std::string_view name;
  FieldReader read;
};

// In declaration order, which is also the order of the array form.
const std::array<Field, 7>& fields() {
  // Built on the first call and shared afterwards. Another field also means changing the size
  // here, the size of `seen` and the 7 in the length message.
  static const std::array<Field, 7> list{{
      {"signer_name", [](SignatureOptions& o, const Json& v) { o.signer_name = read_value::text(v); }},
      {"font_style", [](SignatureOptions& o, const Json& v) { o.font_style = read_u8(v); }},
      {"color", [](SignatureOptions& o, const Json& v) { o.color = read_value::text(v); }},
      {"font_size", [](SignatureOptions& o, const Json& v) { o.font_size = read_value::f32(v); }},
      {"page", [](SignatureOptions& o, const Json& v) { o.page = read_value::u32(v); }},
      {"x_percent", [](SignatureOptions& o, const Json& v) { o.x_percent = read_value::f64(v); }},
      {"y_percent", [](SignatureOptions& o, const Json& v) { o.y_percent = read_value::f64(v); }},
  }};
  return list;
}

SignatureOptions from_object(const Json& object) {
  // Keys are read in byte order, as the JSON reader's sorted map does, so the
  // first wrong key in that order is the one reported.
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());

  SignatureOptions options;
  std::array<bool, 7> seen{};
  // A key that matches no table entry is passed over without an error.
  for (const auto& key : keys) {
    for (size_t i = 0; i < fields().size(); ++i) {
      if (fields()[i].name != key) continue;
      fields()[i].read(options, object.at(key));
      seen[i] = true;
    }
  }
  // Only the first gap in table order is reported: an empty object names `signer_name`.
  for (size_t i = 0; i < fields().size(); ++i)
    if (!seen[i]) throw ValueError("missing field `" + std::string(fields()[i].name) + "`");
  return options;
}

SignatureOptions from_array(const Json& array) {
  SignatureOptions options;
  const size_t count = array.size();
  // The smaller bound keeps both indexes in range. Of eight elements the first seven are read,
  // then the length is refused.
  for (size_t i = 0; i < std::min(count, fields().size()); ++i) fields()[i].read(options, array.at(i));
  if (count < fields().size())
    throw ValueError("invalid length " + std::to_string(count) + ", expected struct SignatureOptions with 7 elements");
  if (count > fields().size())
    throw ValueError("invalid length " + std::to_string(count) + ", expected fewer elements in array");
  return options;
}

}  // namespace

SignatureOptions read_signature_options(const Json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  // Nothing is returned after this call, so it must not come back.
  read_value::invalid_type(value, "struct SignatureOptions");
}

const char* signature_font_name(std::uint8_t font_style) {
  switch (font_style) {
    case 1: return "Helvetica-Oblique";
    case 2: return "Times-Italic";
    case 3: return "Courier-BoldOblique";
    // Style 0 and those above 3 end here, so no style is refused.
    default: return "Courier-Oblique";
  }
}

// The match is exact, including case: "Red" gives black, like any unknown name.
Rgb signature_color_rgb(const std::string& color) {
  if (color == "red") return {0.8, 0.1, 0.1};
  if (color == "green") return {0.1, 0.5, 0.1};
  if (color == "blue") return {0.1, 0.1, 0.8};
  return {0, 0, 0};
}

}  // namespace zarvo
