#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace zarvo {

// A PDF parsed from a copy of its file held in memory. QPDF reads stream
// data lazily from its source; keeping the source in memory means the input
// file may be replaced (even by this document's own output) while it is
// still in use.
class LoadedPdf {
 public:
  LoadedPdf(std::unique_ptr<std::string> bytes, std::unique_ptr<QPDF> pdf)
      : bytes_(std::move(bytes)), pdf_(std::move(pdf)) {}
  QPDF& operator*() { return *pdf_; }
  QPDF* operator->() { return pdf_.get(); }
  QPDF& get() { return *pdf_; }
  // The file's bytes as they were read.
  const std::string& bytes() const { return *bytes_; }

 private:
  std::unique_ptr<std::string> bytes_;  // must outlive pdf_
  std::unique_ptr<QPDF> pdf_;
};

// Reads the whole file and parses it, with QPDF's warnings kept off the
// program's stderr, and checks its object streams (check_object_streams) and
// its page tree (check_page_tree): a file whose tree loops or nests too
// deeply is refused here (a refusal: see check_page_tree), before anything
// walks it.
// The error is the system's text when the file cannot be read, otherwise
// QPDF's own or the page tree's.
Result<LoadedPdf> load_pdf(const std::string& path, const std::string& password = "");

// QPDF walks a page tree recursively: a tree nested thousands of levels deep
// overflows the stack and ends the program, and one whose /Kids lead back to
// a node already walked makes it throw, which callers could take for "no
// pages". This walks the tree without recursion, as QPDF would (a kid that
// has /Kids is a node, any other kid a page), and refuses both with a
// message for the user; otherwise it gives the number of pages (0 without a
// page tree). Such a refusal is final (Result::refused): the scripts' readers
// recurse as QPDF does, and die of the overflow on the deep trees.
inline constexpr int kMaxPageTreeDepth = 1000;
Result<std::uint32_t> check_page_tree(QPDF& pdf);

// Copying a page into another document follows everything the page refers
// to, recursively: a chain of objects a hundred thousand links long would
// overflow the stack. Refuses (with a message for the user) pages of `pdf`
// whose copies would follow a chain deeper than this.
inline constexpr int kMaxCopyDepth = 20000;
Status check_copy_depth(const std::vector<QPDFObjectHandle>& pages);

// A new empty document (for building outputs page by page).
std::unique_ptr<QPDF> new_empty_pdf();

// Writes the document into the file at `path` (created or emptied), every
// write checked; with `flush` the data is on the disk when it returns. A
// stream that decodes past kMaxDecodedStreamBytes is written as it is stored
// (keep_oversized_streams_encoded). The error is the system's text, or
// QPDF's when the document cannot be written.
Status write_pdf_file(QPDF& pdf, const std::string& path, const std::function<void(QPDFWriter&)>& configure = {},
                      bool flush = true);

// write_pdf_file() into a file open for writing; the descriptor stays open.
Status write_pdf_to(QPDF& pdf, int fd, const std::function<void(QPDFWriter&)>& configure = {}, bool flush = true);

// write_pdf_file() with what the writer deflates itself (object and
// cross-reference streams, streams it compresses) at zlib's best level
// instead of its default. QPDF keeps that level for the whole process, so
// such a write runs alone: it waits for the writes under way, and writes
// that begin meanwhile wait for it.
Status write_pdf_file_best_flate(QPDF& pdf, const std::string& path,
                                 const std::function<void(QPDFWriter&)>& configure = {}, bool flush = true);

// Writes the document to a temporary file beside `path` and renames it over
// `path` once the write succeeded, so a failure leaves any earlier file as it
// was. `configure` may set writer options (compression, object streams).
Status save_pdf(QPDF& pdf, const std::string& path,
                const std::function<void(QPDFWriter&)>& configure = {});

// A document an output was made from, opened with `password`.
struct PdfSource {
  std::string path;
  std::string password;
};

// The check a PDF written by a helper program must pass before it counts:
// it opens as a whole file (its cross-reference data found where its end
// says, no reconstruction: a file cut short fails), its page tree is sound,
// every page of it is a dictionary (a reference that leads nowhere is a null
// page to a strict reader) and, when given, it has exactly `pages` pages. An
// encrypted output is opened with `password`. What the reader had to mend
// counts against the output unless reading one of `sources` the same way
// meets the same defect: a tool may carry its input's flaws, not add its
// own. The error says what is wrong, for messages; it never names the file,
// which is the caller's to name (helpers write under internal paths).
Status check_pdf_output(const std::string& path, std::optional<std::uint32_t> pages = std::nullopt,
                        const std::string& password = "", const std::vector<PdfSource>& sources = {});

// The number of pages of a PDF file as the reader finds them by walking its
// page tree (whatever its /Count says), read without loading the content:
// milliseconds on a long document. The error is QPDF's, or the page tree's
// refusal (check_page_tree).
Result<std::uint32_t> count_pdf_pages(const std::string& path, const std::string& password = "");

// Whether the file holds a PDF a reader would look for: a "%PDF-" header
// near its start, or a PDF's end ("startxref", "%%EOF") at its end. Readers
// look for the header in the first 1024 bytes, yet open a file whose header
// comes later (after a mail header, say) by recovering it; a file with
// neither sign gives them nothing to recover from, and trying to reads the
// whole file (minutes for gigabytes) before giving up. The error says why
// the file is not one (or why it could not be read).
inline constexpr size_t kHeaderSearchBytes = 1 << 20;
inline constexpr size_t kTrailerSearchBytes = 1024;
Status check_pdf_header(const std::string& path);

// The text of an exception from QPDF or the standard library, for messages.
std::string error_text(const std::exception& e);

}  // namespace zarvo
