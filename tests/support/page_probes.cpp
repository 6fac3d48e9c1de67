#include "support/page_probes.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>
#include <stdexcept>

#include "lib/process.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

double attribute(const std::string& line, const std::string& name) {
  auto at = line.find(name + "=\"");
  if (at == std::string::npos) throw std::runtime_error("pdftotext output without " + name + ": " + line);
  return std::stod(line.substr(at + name.size() + 2));
}

}  // namespace

FixturePage fixture_page(std::string text, std::vector<double> media_box, int rotate,
                         std::optional<std::vector<double>> crop_box) {
  FixturePage page;
  page.text = std::move(text);
  page.media_box = std::move(media_box);
  page.crop_box = std::move(crop_box);
  page.rotate = rotate;
  return page;
}

std::vector<std::vector<WordBox>> page_words(const std::string& path) {
  auto run = run_tool("pdftotext", {"-bbox", "-cropbox", path, "-"});
  if (run.exit_code != 0) throw std::runtime_error("pdftotext failed: " + run.err);
  std::vector<std::vector<WordBox>> pages;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) {
      pages.emplace_back();
    } else if (auto open = line.find("<word "); open != std::string::npos && !pages.empty()) {
      auto text_begin = line.find('>', open) + 1;
      auto text_end = line.find("</word>", text_begin);
      pages.back().push_back({line.substr(text_begin, text_end - text_begin), attribute(line, "xMin"),
                              attribute(line, "yMin"), attribute(line, "xMax"), attribute(line, "yMax")});
    }
  }
  return pages;
}

const WordBox* find_word(const std::vector<WordBox>& words, const std::string& text) {
  for (const auto& word : words)
    if (word.text == text) return &word;
  ADD_FAILURE() << "no word \"" << text << "\" on the page";
  return nullptr;
}

Raster render_page(const std::string& path, int page) {
  auto n = std::to_string(page);
  auto run = run_tool("pdftoppm", {"-cropbox", "-r", "72", "-f", n, "-l", n, path});
  if (run.exit_code != 0) throw std::runtime_error("pdftoppm failed: " + run.err);
  std::istringstream in(run.out);
  std::string magic;
  int max_value = 0;
  Raster raster;
  in >> magic >> raster.width >> raster.height >> max_value;
  in.get();  // the one white-space byte before the pixels
  if (magic != "P6" || max_value != 255) throw std::runtime_error("pdftoppm wrote no PPM image");
  raster.rgb.resize(static_cast<size_t>(raster.width) * raster.height * 3);
  in.read(reinterpret_cast<char*>(raster.rgb.data()), static_cast<std::streamsize>(raster.rgb.size()));
  return raster;
}

void modify_pdf(const std::string& path, const std::function<void(QPDF&)>& change) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  change(pdf);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setCompressStreams(false);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + path);
  std::fwrite(buffer->getBuffer(), 1, buffer->getSize(), out);
  std::fclose(out);
}

std::vector<std::string> page_content_streams(const std::string& path, int page) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::vector<std::string> out;
  for (auto& stream : pages.at(static_cast<size_t>(page - 1)).getPageContents()) {
    auto data = stream.getStreamData();
    out.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return out;
}

bool qpdf_check_clean(const std::string& path) { return run_tool("qpdf", {"--check", path}).exit_code == 0; }

}  // namespace zarvo::test
