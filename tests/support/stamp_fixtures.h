// Fixtures and checks for the stamping tools: pages with hand-written
// content (a trailing transform, a font of their own, offset boxes, shared
// or inherited resources), rendering, and reading fonts and content back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zarvo::test {

struct RawPage {
  std::string content;  // the page's content stream
  std::vector<double> media_box = {0, 0, 612, 792};
  std::string f1_font = "Helvetica";  // BaseFont of the page's /F1 (WinAnsi)
  int rotate = 0;
};

struct RawPdfOptions {
  // Every page refers to one indirect /Resources dictionary.
  bool shared_resources = false;
  // /Resources and /MediaBox sit on the page-tree root (taken from page 1).
  bool inherited = false;
};

void make_raw_pdf(const std::string& path, const std::vector<RawPage>& pages, const RawPdfOptions& options = {});

// A content stream showing each line in /F1 at 24 pt, one line every 40 pt
// down from (x, y).
std::string text_lines_content(const std::vector<std::string>& lines, double x = 50, double y = 700);

// The BaseFont of a font resource of page n (1-based), through inheritance
// and references; empty when there is none.
std::string page_font(const std::string& path, int page, const std::string& resource_name);
// Base names of every font in page n's resources.
std::vector<std::string> page_fonts(const std::string& path, int page);
// The decoded content of page n, all its streams joined.
std::string page_content(const std::string& path, int page);

// Page n rendered in grey levels by pdftoppm, at `dpi` (72 gives one pixel
// per point), top row first.
struct GrayImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
GrayImage render_page(const std::string& path, int page, int dpi = 72);

// Bounding box (left, top, right, bottom; pixels, inclusive) of the pixels
// darker than the threshold inside a region; nothing when there are none.
struct PixelBox {
  int left, top, right, bottom;
};
std::optional<PixelBox> dark_box(const GrayImage& image, int threshold, int left, int top, int right, int bottom);
inline std::optional<PixelBox> dark_box(const GrayImage& image, int threshold) {
  return dark_box(image, threshold, 0, 0, image.width - 1, image.height - 1);
}

// All page texts of a PDF joined, without any white space (for checks of
// rotated or spread text).
std::string squeezed_text(const std::string& path);

// Stand-in interpreters. `recording_python` writes the arguments it gets
// after `-c SCRIPT` to `record`, one per line, copies the input (argument 1)
// to the output (argument 2) unless `write_output` is false, and prints
// `stdout_text`.
std::string recording_python(const Scratch& scratch, const std::string& record, const std::string& stdout_text,
                             bool write_output = true);

// The lines of a file.
std::vector<std::string> file_lines(const std::string& path);

}  // namespace zarvo::test
