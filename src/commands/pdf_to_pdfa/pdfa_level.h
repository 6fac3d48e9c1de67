#pragma once

#include <cstdint>
#include <string>

#include "lib/json.h"

namespace zarvo {

// The PDF/A part and conformance letters a document is to declare.
struct PdfALevel {
  std::uint8_t part = 0;
  std::string conformance;
};

// Reads a PdfALevel argument: an object with `part` and `conformance` (other
// keys ignored) or an array of the two in that order. Throws ValueError with
// the JSON reader's wording.
PdfALevel read_pdfa_level(const Json& value);

// "PDF/A-1b": the part, then the conformance lower-cased.
std::string pdfa_label(const PdfALevel& level);

// The XMP packet that declares the level; the conformance is XML-escaped.
std::string build_pdfa_xmp(const PdfALevel& level);

}  // namespace zarvo
