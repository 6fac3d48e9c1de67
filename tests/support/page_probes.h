#pragma once

// Looking at generated PDFs the way a reader shows them: words with their
// places on the visible page, rendered pixels, and changing a fixture in
// place with QPDF.

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/pdf_fixtures.h"

namespace zarvo::test {

// A fixture page with every field given (spares tables of pages the
// missing-initializer warnings of partial aggregate initialization).
FixturePage fixture_page(std::string text, std::vector<double> media_box = {0, 0, 612, 792}, int rotate = 0,
                         std::optional<std::vector<double>> crop_box = std::nullopt);

// One word as pdftotext places it, in points from the top-left corner of the
// page as shown (crop box, turned by the page's rotation).
struct WordBox {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

// The words of each page (poppler-utils' pdftotext -bbox -cropbox).
std::vector<std::vector<WordBox>> page_words(const std::string& path);

// The first word of a page with this text; fails the calling test when
// there is none.
const WordBox* find_word(const std::vector<WordBox>& words, const std::string& text);

// Page n (1-based) rendered at 72 dpi, one pixel per point of the page as
// shown (poppler-utils' pdftoppm -cropbox).
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
Raster render_page(const std::string& path, int page);

// Loads a PDF, lets `change` edit it and writes it back with its streams
// uncompressed (so tests can read them).
void modify_pdf(const std::string& path, const std::function<void(QPDF&)>& change);

// The decoded content of every stream of a page's /Contents, in order.
std::vector<std::string> page_content_streams(const std::string& path, int page);

// Runs `qpdf --check`; true when it finds neither errors nor warnings.
bool qpdf_check_clean(const std::string& path);

}  // namespace zarvo::test
