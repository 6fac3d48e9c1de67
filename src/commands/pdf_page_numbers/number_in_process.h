// Page numbering done in the program itself with QPDF, for when the
// page-number script cannot run (no pikepdf or reportlab).
#pragma once

#include <cstdint>
#include <string>

#include "lib/records.h"
#include "lib/result.h"

namespace zarvo {

struct PageNumbering {
  std::string input_path;
  std::string position;
  std::string format;  // "{n}" and "{total}" stand for the page's number and the page count
  float font_size = 10;      // already made effective (> 0)
  std::uint32_t start = 1;   // number of the first page, already made effective (not 0)
  std::string output_path;
};

// Writes a copy of the input whose pages carry their numbers; the failure is
// a message for the user ("Không thể mở file: ...", "Không thể lưu file: ...").
Result<OutputPagesResult> add_page_numbers_in_process(const PageNumbering& request);

}  // namespace zarvo
