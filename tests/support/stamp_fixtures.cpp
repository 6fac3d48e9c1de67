#include "support/stamp_fixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "lib/fs_util.h"
#include "lib/process.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

QPDFObjectHandle numbers(const std::vector<double>& values) {
  auto array = QPDFObjectHandle::newArray();
  for (double v : values) array.appendItem(QPDFObjectHandle::newReal(v, 2, true));
  return array;
}

QPDFObjectHandle resources_with_f1(QPDF& pdf, const std::string& base_font) {
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" +
                                                             base_font + " /Encoding /WinAnsiEncoding >>"));
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  return resources;
}

QPDFPageObjectHelper page_of(QPDF& pdf, int page) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (page < 1 || page > static_cast<int>(pages.size())) throw std::runtime_error("no such page");
  return pages[static_cast<size_t>(page - 1)];
}

void open(QPDF& pdf, const std::string& path) {
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
}

}  // namespace

void make_raw_pdf(const std::string& path, const std::vector<RawPage>& pages, const RawPdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle shared;
  if (options.shared_resources || options.inherited)
    shared = pdf.makeIndirectObject(resources_with_f1(pdf, pages.empty() ? "Helvetica" : pages[0].f1_font));
  QPDFPageDocumentHelper helper(pdf);
  for (const auto& request : pages) {
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Contents", pdf.newStream(request.content));
    if (!options.inherited) {
      page.replaceKey("/MediaBox", numbers(request.media_box));
      page.replaceKey("/Resources", options.shared_resources ? shared : resources_with_f1(pdf, request.f1_font));
    }
    if (request.rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(request.rotate));
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  if (options.inherited) {
    auto root = pdf.getRoot().getKey("/Pages");
    root.replaceKey("/MediaBox", numbers(pages.empty() ? std::vector<double>{0, 0, 612, 792} : pages[0].media_box));
    root.replaceKey("/Resources", shared);
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.setCompressStreams(false);
  writer.write();
}

std::string text_lines_content(const std::vector<std::string>& lines, double x, double y) {
  std::ostringstream out;
  for (size_t i = 0; i < lines.size(); ++i)
    out << "BT /F1 24 Tf " << x << " " << y - 40.0 * static_cast<double>(i) << " Td (" << lines[i] << ") Tj ET\n";
  return out.str();
}

std::string page_font(const std::string& path, int page, const std::string& resource_name) {
  QPDF pdf;
  open(pdf, path);
  auto resources = page_of(pdf, page).getAttribute("/Resources", false);
  auto font = resources.getKey("/Font").getKey("/" + resource_name);
  auto base = font.getKey("/BaseFont");
  return base.isName() ? base.getName().substr(1) : "";
}

std::vector<std::string> page_fonts(const std::string& path, int page) {
  QPDF pdf;
  open(pdf, path);
  std::vector<std::string> names;
  auto fonts = page_of(pdf, page).getAttribute("/Resources", false).getKey("/Font");
  if (!fonts.isDictionary()) return names;
  for (auto& [name, font] : fonts.getDictAsMap()) {
    auto base = font.getKey("/BaseFont");
    if (base.isName()) names.push_back(base.getName().substr(1));
  }
  return names;
}

std::string page_content(const std::string& path, int page) {
  QPDF pdf;
  open(pdf, path);
  std::string content;
  for (auto& stream : page_of(pdf, page).getPageContents()) {
    auto data = stream.getStreamData(qpdf_dl_all);
    content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    content += "\n";
  }
  return content;
}

GrayImage render_page(const std::string& path, int page, int dpi) {
  Scratch scratch;
  ProcessSpec request;
  request.program = "pdftoppm";
  request.args = {"-gray", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
               "-singlefile", path, scratch.path("page")};
  auto run = run_process(request);
  if (!run) throw std::runtime_error("pdftoppm cannot be started (install poppler-utils): " + run.error());
  if (run->exit_code != 0) throw std::runtime_error("pdftoppm failed: " + run->err);
  std::string data = read_whole_file(scratch.path("page.pgm"));
  // Binary PGM: "P5", width, height, maximum, one white-space byte, pixels.
  std::istringstream header(data);
  std::string magic;
  int max_value = 0;
  GrayImage image;
  header >> magic >> image.width >> image.height >> max_value;
  if (magic != "P5" || max_value != 255) throw std::runtime_error("unexpected pdftoppm output");
  size_t start = static_cast<size_t>(header.tellg()) + 1;
  image.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height)
    throw std::runtime_error("short pdftoppm output");
  return image;
}

std::optional<PixelBox> dark_box(const GrayImage& image, int threshold, int left, int top, int right, int bottom) {
  std::optional<PixelBox> box;
  for (int y = std::max(0, top); y <= std::min(bottom, image.height - 1); ++y)
    for (int x = std::max(0, left); x <= std::min(right, image.width - 1); ++x) {
      if (image.at(x, y) >= threshold) continue;
      if (!box) box = PixelBox{x, y, x, y};
      box->left = std::min(box->left, x), box->right = std::max(box->right, x);
      box->top = std::min(box->top, y), box->bottom = std::max(box->bottom, y);
    }
  return box;
}

std::string squeezed_text(const std::string& path) {
  std::string out;
  for (const auto& page : pdf_page_texts(path))
    for (char c : page)
      if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string recording_python(const Scratch& scratch, const std::string& record, const std::string& stdout_text,
                             bool write_output) {
  static int count = 0;
  std::string name = "recording-python-" + std::to_string(++count);
  std::string out_file = scratch.path(name + ".out");
  write_file(out_file, stdout_text);
  return fake_program(scratch, name,
                      "shift 2\n: > '" + record + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                          "'; done\n" + (write_output ? "cp \"$1\" \"$2\"\n" : "") + "cat '" + out_file + "'");
}

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_whole_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zarvo::test
