#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {

// One page of a generated PDF.
struct FixturePage {
  std::string text;                          // drawn in Helvetica 24 pt near the top left
  std::vector<double> media_box = {0, 0, 612, 792};
  std::optional<std::vector<double>> crop_box;
  int rotate = 0;
};

struct FixtureOptions {
  // Put MediaBox (and Rotate, Resources) on the page-tree root instead of
  // each page, so pages inherit them.
  bool inherit_from_root = false;
  int root_rotate = 0;
  // Store content streams uncompressed (so tests can look for text in them).
  bool uncompressed = true;
  // Encrypt with these passwords (AES-256) when set.
  std::optional<std::string> user_password;
  std::optional<std::string> owner_password;
};

// Writes a PDF with the given pages; each page shows its text.
void make_pdf(const std::string& path, const std::vector<FixturePage>& pages, const FixtureOptions& options = {});

// A PDF of n Letter pages whose texts are "Page 1" ... "Page n".
void make_numbered_pdf(const std::string& path, int pages, const FixtureOptions& options = {});

// Facts read back from a PDF with QPDF.
int pdf_page_count(const std::string& path, const std::string& password = "");
// Effective (inherited-aware) boxes and rotation of page n (1-based).
std::vector<double> pdf_media_box(const std::string& path, int page);
std::optional<std::vector<double>> pdf_crop_box(const std::string& path, int page);
int pdf_rotation(const std::string& path, int page);

// The text of each page as pdftotext reads it, trimmed (poppler-utils).
std::vector<std::string> pdf_page_texts(const std::string& path, const std::string& password = "");

}  // namespace zarvo::test
