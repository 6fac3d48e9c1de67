#include "support/page_tool_fixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

#include "support/pdf_fixtures.h"

namespace zarvo::test {

Settings with_python(const std::string& interpreter) {
  Settings settings;
  settings.python = interpreter;
  return settings;
}

Settings settings_for(ToolPath path, const Scratch& scratch) {
  return path == ToolPath::script ? Settings{} : with_python(python_without_pikepdf(scratch));
}

std::string tool_path_name(const testing::TestParamInfo<ToolPath>& info) {
  return info.param == ToolPath::script ? "Script" : "InProcess";
}

FixturePage page(const std::string& text, std::vector<double> media_box, int rotate) {
  FixturePage p;
  p.text = text;
  p.media_box = std::move(media_box);
  p.rotate = rotate;
  return p;
}

void make_filled_form(const std::string& path, const std::string& name, const std::string& city,
                      const std::string& name_shown) {
  QPDF pdf;
  pdf.emptyPDF();
  auto helvetica = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto fields = QPDFObjectHandle::newArray();
  const std::pair<std::string, std::string> values[] = {{"name", name}, {"city", city}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& [field, value] = values[i];
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(
                                     &pdf, "BT /F1 20 Tf 72 700 Td (Form page " + std::to_string(i + 1) + ") Tj ET"));
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    // No resources of its own: the font comes from the form's.
    const std::string shown = i == 0 && !name_shown.empty() ? name_shown : value;
    auto appearance =
        QPDFObjectHandle::newStream(&pdf, "/Tx BMC BT /Helv 12 Tf 2 6 Td (" + shown + ") Tj ET EMC");
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 24]"));
    auto widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [72 600 272 624] /DA (/Helv 12 Tf 0 g) >>"));
    widget.replaceKey("/T", QPDFObjectHandle::newString(field));
    widget.replaceKey("/V", QPDFObjectHandle::newString(value));
    widget.replaceKey("/P", page);
    auto normal = QPDFObjectHandle::newDictionary();
    normal.replaceKey("/N", appearance);
    widget.replaceKey("/AP", normal);
    auto annots = QPDFObjectHandle::newArray();
    annots.appendItem(widget);
    page.replaceKey("/Annots", annots);
    fields.appendItem(widget);
    pdf.addPage(page, false);
  }
  auto pages = pdf.getAllPages();
  auto link = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /Border [0 0 0] >>"));
  auto destination = QPDFObjectHandle::newArray();
  destination.appendItem(pages[1]);
  destination.appendItem(QPDFObjectHandle::newName("/Fit"));
  link.replaceKey("/Dest", destination);
  pages[0].getKey("/Annots").appendItem(link);
  auto form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>");
  auto form_fonts = QPDFObjectHandle::newDictionary();
  form_fonts.replaceKey("/Helv", helvetica);
  auto form_resources = QPDFObjectHandle::newDictionary();
  form_resources.replaceKey("/Font", form_fonts);
  form.replaceKey("/DR", form_resources);
  form.replaceKey("/Fields", fields);
  pdf.getRoot().replaceKey("/AcroForm", form);
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
}

void make_linked_pdf(const std::string& path) {
  const std::string plain = path + ".plain.pdf";
  make_numbered_pdf(plain, 3);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(plain.c_str());
  auto pages = pdf.getAllPages();
  auto destination = QPDFObjectHandle::newArray();
  destination.appendItem(pages[1]);
  destination.appendItem(QPDFObjectHandle::newName("/Fit"));
  auto link = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] >>"));
  link.replaceKey("/Dest", destination);
  auto annots = QPDFObjectHandle::newArray();
  annots.appendItem(link);
  pages[0].replaceKey("/Annots", annots);
  auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
  auto entry = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Second) >>"));
  entry.replaceKey("/Parent", outlines);
  entry.replaceKey("/Dest", destination.shallowCopy());
  outlines.replaceKey("/First", entry);
  outlines.replaceKey("/Last", entry);
  pdf.getRoot().replaceKey("/Outlines", outlines);
  pdf.getRoot().replaceKey("/OpenAction", destination.shallowCopy());
  QPDFWriter writer(pdf, path.c_str());
  writer.setCompressStreams(false);
  writer.write();
  std::remove(plain.c_str());
}

void make_pdf_without_page_tree(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.emptyPDF();
  pdf.getRoot().removeKey("/Pages");
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
}

bool pdf_contains_text(const std::string& path, const std::string& text) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  for (auto& object : pdf.getAllObjects()) {
    if (object.isString() && object.getUTF8Value().find(text) != std::string::npos) return true;
    if (object.isStream()) {
      auto data = object.getStreamData(qpdf_dl_all);
      std::string_view bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      if (bytes.find(text) != std::string_view::npos) return true;
    }
  }
  return false;
}

std::string pdf_version(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  return pdf.getPDFVersion();
}

}  // namespace zarvo::test
