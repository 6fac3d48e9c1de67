#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <string>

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

 private:
  std::unique_ptr<std::string> bytes_;  // must outlive pdf_
  std::unique_ptr<QPDF> pdf_;
};

// Reads the whole file and parses it, with QPDF's warnings kept off the
// program's stderr. The error is the system's text when the file cannot be
// read, otherwise QPDF's own.
Result<LoadedPdf> load_pdf(const std::string& path, const std::string& password = "");

// A new empty document (for building outputs page by page).
std::unique_ptr<QPDF> new_empty_pdf();

// Writes the document to a temporary file beside `path` and renames it over
// `path` once the write succeeded, so a failure leaves any earlier file as it
// was. `configure` may set writer options (compression, object streams).
Status save_pdf(QPDF& pdf, const std::string& path,
                const std::function<void(QPDFWriter&)>& configure = {});

// The text of an exception from QPDF or the standard library, for messages.
std::string error_text(const std::exception& e);

}  // namespace zarvo
