#include "lib/pdf_io.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include "lib/fs_util.h"

namespace zarvo {

std::string error_text(const std::exception& e) {
  if (auto* sys = dynamic_cast<const QPDFSystemError*>(&e)) return os_error_text(sys->getErrno());
  return e.what();
}

Result<LoadedPdf> load_pdf(const std::string& path, const std::string& password) {
  using R = Result<LoadedPdf>;
  auto bytes = read_file(path);
  if (!bytes) return R::failure(bytes.error());
  auto owned = std::make_unique<std::string>(std::move(bytes.value()));
  try {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(path.c_str(), owned->data(), owned->size(), password.empty() ? nullptr : password.c_str());
    return LoadedPdf(std::move(owned), std::move(pdf));
  } catch (const std::exception& e) {
    return R::failure(error_text(e));
  }
}

std::unique_ptr<QPDF> new_empty_pdf() {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  return pdf;
}

Status save_pdf(QPDF& pdf, const std::string& path, const std::function<void(QPDFWriter&)>& configure) {
  auto output = OutputFile::beside(path);
  if (!output) return Status::failure(output.error());
  try {
    QPDFWriter writer(pdf, output->path().c_str());
    if (configure) configure(writer);
    writer.write();
  } catch (const std::exception& e) {
    return Status::failure(error_text(e));
  }
  return output->commit();
}

}  // namespace zarvo
