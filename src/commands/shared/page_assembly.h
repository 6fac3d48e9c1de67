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
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/pdf_io.h"

namespace zarvo::pages {

// Form-field trees (/Kids down, /Parent up) and bookmark trees (/First) are
// followed level by level, and each level costs more than the one above it
// (a field's full name is the names of all its parents): a few thousand
// levels take minutes, and the scripts' readers overflow their stacks on
// deeper ones. Real forms and bookmarks nest fewer than ten levels; a
// hundred is ten times what any of them needs and still handled at once.
inline constexpr int kMaxNestingDepth = 100;

// A document a page tool refuses on purpose, for a reason no other way of
// doing the work would get past (a tree nested beyond what can be handled
// safely): the text says why, for the user, and nothing else is tried.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Refusal for a document whose form fields nest deeper than
// kMaxNestingDepth levels, counted down from the form's /Fields or up from
// any annotation of a page.
void check_field_depth(QPDF& pdf);

// Throws Refusal for a document whose bookmarks nest deeper than
// kMaxNestingDepth levels.
void check_outline_depth(QPDF& pdf);

// Rearranges the document's own pages into `order` (indices into its pages
// as they were, 0-based; a page may appear more than once, and a page left
// out is removed). Pages keep their objects, so links, bookmarks and named
// destinations that lead to kept pages keep working; a page that appears
// again is a copy with fields and annotations of its own. What led to a
// removed page is cleaned up (keep_clean), and a removed page is written
// nowhere. Throws Refusal for fields or bookmarks nested too deeply
// (check_field_depth, check_outline_depth), else QPDF's errors.
void rearrange_pages(QPDF& pdf, const std::vector<size_t>& order);

// Drops what points at pages the document no longer holds: form fields
// whose widgets are all elsewhere, links (whole), the open action, and
// bookmark destinations (a bookmark left without a destination and without
// bookmarks under it goes too).
void keep_clean(QPDF& pdf);

// Where links and bookmarks of a document lead: destinations made explicit,
// named ones looked up in the document's /Dests (a name tree read once).
class Destinations {
 public:
  explicit Destinations(QPDF& pdf) : pdf_(pdf) {}

  // The explicit destination (an array whose first entry is the page) of a
  // destination as a link, a bookmark or an action holds it; null when it
  // cannot be resolved.
  QPDFObjectHandle resolve(QPDFObjectHandle destination);

 private:
  // The value of a name in the document's /Names /Dests tree; null when
  // it has none.
  QPDFObjectHandle named(const std::string& name);

  QPDF& pdf_;
  // The whole tree, once a search in it failed.
  std::optional<std::map<std::string, QPDFObjectHandle>> named_;
};

// A document that pages are copied from, with what copying needs to know of
// it worked out once (one input may give many outputs, as in a split).
class CopySource {
 public:
  // Throws Refusal for a form whose fields nest too deeply (check_field_depth).
  explicit CopySource(QPDF& pdf);

  QPDF& pdf() { return pdf_; }
  const std::vector<QPDFObjectHandle>& pages() { return pages_; }
  QPDFAcroFormDocumentHelper& forms() { return forms_; }
  Destinations& destinations() { return destinations_; }
  // The index of a page of this document, none for anything else.
  std::optional<size_t> page_index(QPDFObjectHandle page);
  // check_copy_depth() for these pages, and the field trees above their
  // annotations, each page checked once; throws the message as a Refusal.
  void check_copy_depth(const std::vector<size_t>& order);

 private:
  QPDF& pdf_;
  std::vector<QPDFObjectHandle> pages_;
  QPDFAcroFormDocumentHelper forms_;
  Destinations destinations_;
  std::map<QPDFObjGen, size_t> indices_;
  std::set<size_t> checked_;
};

// A new document built from pages of other documents: each copied page keeps
// its annotations, its form fields (renamed where a field of the same name
// is already in the output) and its links to pages copied from the same
// document, which lead to their copies. Bookmarks and the other catalog
// entries of the inputs are not carried.
class PageAssembly {
 public:
  PageAssembly();

  // Appends copies of the source's pages in `order` (0-based indices, a page
  // may repeat). The source's document must outlive the writing of the
  // output: copies read their stream data from it. Throws QPDF's errors, and
  // a Refusal for pages too deeply nested to copy (check_copy_depth).
  void append(CopySource& source, const std::vector<size_t>& order);

  QPDF& output() { return *output_; }

 private:
  std::unique_ptr<QPDF> output_;
  std::unique_ptr<QPDFAcroFormDocumentHelper> output_forms_;
  std::map<const CopySource*, std::map<size_t, QPDFObjectHandle>> first_copies_;
};

}  // namespace zarvo::pages
