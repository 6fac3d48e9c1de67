#pragma once

// Putting pages together into an output while keeping what those pages need
// from the rest of their document: the form fields behind their widgets (with
// the form's default resources, which viewers' appearance streams draw
// their fonts from), and their links to other pages that the output keeps.
// A link to a page the output does not hold is dropped whole, never left
// pointing at nothing.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "lib/pdf_io.h"

namespace zarvo::pages {

// Rearranges the document's own pages into `order` (indices into its pages
// as they were, 0-based; a page may appear more than once, and a page left
// out is removed). Pages keep their objects, so links, bookmarks and named
// destinations that lead to kept pages keep working; a page that appears
// again is a copy with fields and annotations of its own. What led to a
// removed page is cleaned up (keep_clean), and a removed page is written
// nowhere. Throws QPDF's errors.
void rearrange_pages(QPDF& pdf, const std::vector<size_t>& order);

// Drops what points at pages the document no longer holds: form fields
// whose widgets are all elsewhere, links (whole), the open action, and
// bookmark destinations (a bookmark left without a destination and without
// bookmarks under it goes too).
void keep_clean(QPDF& pdf);

// A new document built from pages of other documents: each copied page keeps
// its annotations, its form fields (renamed where a field of the same name
// is already in the output) and its links to pages copied from the same
// document, which lead to their copies. Bookmarks and the other catalog
// entries of the inputs are not carried.
class PageAssembly {
 public:
  PageAssembly();

  // Appends copies of `input`'s pages in `order` (0-based indices, a page
  // may repeat). The input must outlive the writing of the output: copies
  // read their stream data from it. `input_forms`, when given, is the
  // input's form helper (reused when one input gives many outputs). Throws
  // QPDF's errors, and a message for the user for pages too deeply nested
  // to copy (check_copy_depth).
  void append(QPDF& input, const std::vector<size_t>& order, QPDFAcroFormDocumentHelper* input_forms = nullptr);

  QPDF& output() { return *output_; }

 private:
  std::unique_ptr<QPDF> output_;
  std::unique_ptr<QPDFAcroFormDocumentHelper> output_forms_;
};

}  // namespace zarvo::pages
