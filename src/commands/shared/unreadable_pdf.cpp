/*
 * Counts the pages first; only when that fails does the reader's error replace the caller's
 * message.
 */
#include "commands/shared/unreadable_pdf.h"

#include "lib/format.h"
#include "lib/pdf_io.h"

namespace zarvo {

std::string no_page_drawn_message(const std::string& path, const std::string& otherwise) {
  if (auto pages = count_pdf_pages(path); !pages) return format_message("Không thể mở file: {}", {pages.error()});
  return otherwise;
}

}  // namespace zarvo
