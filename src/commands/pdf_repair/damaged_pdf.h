#pragma once

// Reading as much as possible of a damaged PDF.

#include <qpdf/QPDF.hh>

#include <string>

#include "lib/pdf_io.h"
#include "lib/result.h"

namespace zarvo {

// Loads a PDF with QPDF's reconstruction of damaged files. A file cut off
// before its trailer (an interrupted download or copy) defeats that
// reconstruction, so when the first attempt fails and the file still holds
// its document catalog, it is read once more with a trailer naming that
// catalog. The error is the first attempt's.
Result<LoadedPdf> load_damaged_pdf(const std::string& path);

// Rebuilds the page tree as one flat list of the pages that can still be
// reached: missing or malformed kids, loops and non-page objects are left
// out, and what pages inherited from the tree is copied onto each page.
// Returns the number of pages in the rebuilt tree; 0 when the document has
// no usable catalog or page tree (it is then left as it was).
std::uint32_t rebuild_page_tree(QPDF& pdf);

}  // namespace zarvo
