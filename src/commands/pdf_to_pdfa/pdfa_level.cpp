/*
 * Turns a JSON argument into a part number and conformance text, then renders that pair as a short
 * label and as an XMP packet. Reading picks a route by JSON shape, and both routes share the same
 * number check and report bad input by throwing, so a returned level is fully set. The two
 * renderers work independently from the level and share no state. The label lower-cases the
 * conformance, while the packet keeps its case and escapes it.
 */
#include "commands/pdf_to_pdfa/pdfa_level.h"

#include <glib.h>

#include <limits>

#include "lib/dispatcher.h"

namespace zarvo {
namespace {

// Accepts 0 to 255 only. Non-negative integers normally take the unsigned branch and negatives the
// signed one; 1.0 is a float, so it ends as a type error.
std::uint8_t read_u8(const Json& v) {
  constexpr std::string_view expected = "u8";
  if (v.is_number_unsigned()) {
    // This has to throw before the cast below, which would wrap 256 to 0.
    if (v.get<std::uint64_t>() > std::numeric_limits<std::uint8_t>::max()) read_value::invalid_value(v, expected);
    return static_cast<std::uint8_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::uint8_t>::max()) read_value::invalid_value(v, expected);
    return static_cast<std::uint8_t>(n);
  }
  read_value::invalid_type(v, expected);
}

[[noreturn]] void invalid_length(size_t length, std::string_view expected) {
  throw ValueError("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

PdfALevel from_object(const Json& object) {
  // Fields are read in the order they appear; missing ones are reported
  // afterwards, `part` first.
  std::optional<std::uint8_t> part;
  std::optional<std::string> conformance;
  for (const auto& [key, value] : object.items()) {
    if (key == "part")
      part = read_u8(value);
    else if (key == "conformance")
      conformance = read_value::text(value);
  }
  // Reached only once the fields present have passed, so a `part` of the wrong type is reported
  // ahead of a missing `conformance`.
  if (!part) throw ValueError("missing field `part`");
  if (!conformance) throw ValueError("missing field `conformance`");
  return {*part, *conformance};
}

PdfALevel from_array(const Json& array) {
  constexpr std::string_view expected = "struct PdfALevel with 2 elements";
  if (array.empty()) invalid_length(0, expected);
  // Elements are read before the length is fully checked: ["x"] fails on its type, [1] with length
  // 1, and [1, "B", 0] with length 3.
  auto part = read_u8(array[0]);
  if (array.size() < 2) invalid_length(1, expected);
  auto conformance = read_value::text(array[1]);
  if (array.size() > 2) invalid_length(array.size(), "fewer elements in array");
  return {part, conformance};
}

// Escapes the five characters XML gives meaning to and leaves out the
// control characters XML does not allow at all.
std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
    // and accented letters would be dropped.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

PdfALevel read_pdfa_level(const Json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  read_value::invalid_type(value, "struct PdfALevel");
}

std::string pdfa_label(const PdfALevel& level) {
  // Full Unicode lower-casing; JSON texts are valid UTF-8.
  gchar* lowered = g_utf8_strdown(level.conformance.data(), static_cast<gssize>(level.conformance.size()));
  // to_string widens the part to int, so it prints as digits: part 2 with "B" gives "PDF/A-2b".
  std::string label = "PDF/A-" + std::to_string(level.part) + lowered;
  // GLib allocated the lowered copy, so it is released with g_free once the label holds its own.
  g_free(lowered);
  return label;
}

std::string build_pdfa_xmp(const PdfALevel& level) {
  // The three escaped bytes are the UTF-8 byte order mark, which tells packet scanners the
  // encoding. The part is a number and needs no escaping.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "    <rdf:Description rdf:about=\"\"\n"
         "      xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "      xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
         "      xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "      <pdfaid:part>" +
         std::to_string(level.part) +
         "</pdfaid:part>\n"
         "      <pdfaid:conformance>" +
         xml_escaped(level.conformance) +
         "</pdfaid:conformance>\n"
         "      <dc:format>application/pdf</dc:format>\n"
         "      <xmp:CreatorTool>Zarvo</xmp:CreatorTool>\n"
         "    </rdf:Description>\n"
         "  </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

}  // namespace zarvo
