#include "support/pdf_fixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <stdexcept>

#include "lib/process.h"
#include "lib/script_run.h"

namespace zarvo::test {
namespace {

QPDFObjectHandle number_array(const std::vector<double>& values) {
  auto array = QPDFObjectHandle::newArray();
  for (double v : values) array.appendItem(QPDFObjectHandle::newReal(v, 2, true));
  return array;
}

std::string escape_pdf_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void make_pdf(const std::string& path, const std::vector<FixturePage>& pages, const FixtureOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto resources = QPDFObjectHandle::newDictionary();
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  resources.replaceKey("/Font", fonts);

  QPDFPageDocumentHelper helper(pdf);
  for (const auto& request : pages) {
    double top = request.media_box[3] - 60;
    std::string content = "BT /F1 24 Tf 50 " + std::to_string(static_cast<int>(top)) + " Td (" +
                          escape_pdf_text(request.text) + ") Tj ET\n";
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Contents", pdf.newStream(content));
    if (!options.inherit_from_root) {
      page.replaceKey("/MediaBox", number_array(request.media_box));
      page.replaceKey("/Resources", resources);
    }
    if (request.crop_box) page.replaceKey("/CropBox", number_array(*request.crop_box));
    if (request.rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(request.rotate));
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  if (options.inherit_from_root) {
    // addPage pushes inherited keys down, so set them on the root afterwards.
    auto root = pdf.getRoot().getKey("/Pages");
    root.replaceKey("/MediaBox", number_array(pages.empty() ? std::vector<double>{0, 0, 612, 792} : pages[0].media_box));
    root.replaceKey("/Resources", resources);
    if (options.root_rotate) root.replaceKey("/Rotate", QPDFObjectHandle::newInteger(options.root_rotate));
  }
  QPDFWriter writer(pdf, path.c_str());
  if (options.uncompressed) writer.setCompressStreams(false);
  if (options.user_password || options.owner_password) {
    writer.setR6EncryptionParameters(options.user_password.value_or("").c_str(),
                                     options.owner_password.value_or(options.user_password.value_or("")).c_str(),
                                     true, true, true, true, true, true, qpdf_r3p_full, true);
  }
  writer.write();
}

void make_numbered_pdf(const std::string& path, int pages, const FixtureOptions& options) {
  std::vector<FixturePage> list;
  for (int i = 1; i <= pages; ++i) {
    FixturePage page;
    page.text = "Page " + std::to_string(i);
    list.push_back(page);
  }
  make_pdf(path, list, options);
}

namespace {

QPDFPageObjectHelper page_of(QPDF& pdf, int page) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (page < 1 || page > static_cast<int>(pages.size())) throw std::runtime_error("no such page");
  return pages[static_cast<size_t>(page - 1)];
}

std::vector<double> numbers_of(QPDFObjectHandle array) {
  std::vector<double> out;
  if (!array.isArray()) return out;
  for (auto& item : array.aitems()) out.push_back(item.getNumericValue());
  return out;
}

void open_pdf(QPDF& pdf, const std::string& path, const std::string& password = "") {
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
}

}  // namespace

int pdf_page_count(const std::string& path, const std::string& password) {
  QPDF pdf;
  open_pdf(pdf, path, password);
  return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

std::vector<double> pdf_media_box(const std::string& path, int page) {
  QPDF pdf;
  open_pdf(pdf, path);
  return numbers_of(page_of(pdf, page).getAttribute("/MediaBox", false));
}

std::optional<std::vector<double>> pdf_crop_box(const std::string& path, int page) {
  QPDF pdf;
  open_pdf(pdf, path);
  auto box = page_of(pdf, page).getAttribute("/CropBox", false);
  if (!box.isArray()) return std::nullopt;
  return numbers_of(box);
}

int pdf_rotation(const std::string& path, int page) {
  QPDF pdf;
  open_pdf(pdf, path);
  auto rotate = page_of(pdf, page).getAttribute("/Rotate", false);
  return rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
}

std::vector<std::string> pdf_page_texts(const std::string& path, const std::string& password) {
  ProcessSpec request;
  request.program = "pdftotext";
  if (!password.empty()) request.args = {"-upw", password};
  request.args.insert(request.args.end(), {"-layout", path, "-"});
  auto run = run_process(request);
  if (!run) throw std::runtime_error("pdftotext cannot be started (install poppler-utils): " + run.error());
  if (run->exit_code != 0) throw std::runtime_error("pdftotext failed: " + run->err);
  std::vector<std::string> pages;
  std::string current;
  // pdftotext ends each page with a form feed.
  for (char c : run->out) {
    if (c == '\f') {
      pages.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  for (auto& p : pages) {
    std::string trimmed;
    size_t b = p.find_first_not_of(" \n\r\t"), e = p.find_last_not_of(" \n\r\t");
    p = b == std::string::npos ? "" : p.substr(b, e - b + 1);
  }
  return pages;
}

}  // namespace zarvo::test
