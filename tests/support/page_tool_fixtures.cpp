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
