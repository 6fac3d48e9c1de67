/*
 * Checks that read_pdf_preview answers with a smaller PDF when a large photo can be scaled down,
 * and otherwise with the bytes of the file itself. photo_pdf makes the inputs through
 * images_to_pdf, and preview_of decodes the base64 reply and writes it to disk so that other
 * readers can examine it. Scaled previews are judged by image size, validity and colours; in the
 * other cases the reply must equal the file byte for byte.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>

#include "commands/pdf_preview/preview_copy.h"
#include "support/image_fixtures.h"
#include "support/image_probe.h"
#include "support/page_probes.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// A one-page photo PDF (the program's own images-to-PDF) of a JPEG whose left
// half is red and right half blue.
std::string photo_pdf(const Scratch& scratch, const std::string& name, const std::string& mode, std::uint32_t width,
                      std::uint32_t height) {
  JpegPicture picture;
  picture.mode = mode;
  picture.width = width;
  picture.height = height;
  // The comma joins both assignments into one statement, so the if governs the two of them.
  if (mode == "RGB") picture.color = {220, 20, 20}, picture.right_color = std::vector<int>{20, 20, 220};
  if (mode == "L") picture.color = {40}, picture.right_color = std::vector<int>{220};
  if (mode == "CMYK") picture.color = {0, 255, 255, 0}, picture.right_color = std::vector<int>{255, 255, 0, 0};
  const std::string jpeg = scratch.path(name + ".jpg"), pdf = scratch.path(name + ".pdf");
  write_jpeg(jpeg, picture);
  // A failure is recorded without stopping, because an ASSERT cannot be used in a function that
  // returns a value.
  Reply made = invoke("images_to_pdf", {{"imagePaths", {jpeg}}, {"outputPath", pdf}});
  EXPECT_TRUE(made.ok) << made.body;
  return pdf;
}

// The preview's PDF bytes, written to `out` for the readers.
std::string preview_of(const std::string& path, const std::string& out) {
  Reply reply = invoke("read_pdf_preview", {{"filePath", path}});
  // The body of a successful reply holds a whole PDF in base64, so only its beginning goes into a
  // failure message.
  EXPECT_TRUE(reply.ok) << reply.body.substr(0, 300);
  std::string bytes = decode_base64(Json::parse(reply.body).get<std::string>());
  write_file(out, bytes);
  return bytes;
}

// Width and height of the one image of page 1.
std::pair<long long, long long> image_size(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  auto images = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages();
  EXPECT_EQ(images.size(), 1u);
  auto dict = images.begin()->second.getDict();
  // Decode parameters describe one particular encoding of the data and must not linger once the
  // image has been encoded anew.
  EXPECT_FALSE(dict.hasKey("/DecodeParms"));
  return {dict.getKey("/Width").getIntValue(), dict.getKey("/Height").getIntValue()};
}

TEST(ReadPdfPreview, LargePhotosComeBackScaledUnderTheCap) {
  Scratch scratch;
  struct Case {
    std::string mode;
    std::uint32_t width, height;
    long long want_width, want_height;  // the image in the preview
    Rgb left, right;
  };
  // For the grey photo the sides are 5001 / 4 = 1250.25 and 4001 / 4 = 1000.25, rounded up to 1251
  // and 1001.
  const Case cases[] = {
      // 12 MP: half of each side is 3 MP, under the cap.
      {"RGB", 3000, 4000, 1500, 2000, {220, 20, 20}, {20, 20, 220}},
      // 20 MP grey: a half (5 MP) is still over; a quarter is taken, sides
      // rounded up.
      {"L", 5001, 4001, 1251, 1001, {40, 40, 40}, {220, 220, 220}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string pdf = photo_pdf(scratch, c.mode, c.mode, c.width, c.height);
    const std::string shown = scratch.path(c.mode + "-preview.pdf");
    preview_of(pdf, shown);
    const auto [width, height] = image_size(shown);
    EXPECT_EQ(width, c.want_width);
    EXPECT_EQ(height, c.want_height);
    EXPECT_LE(static_cast<std::uint64_t>(width * height), kPreviewPixelCap);
    EXPECT_EQ(pdf_page_count(shown), 1);
    EXPECT_TRUE(qpdf_check_clean(shown));
    ProcessResult drawn = run_tool("pdftoppm", {"-r", "20", "-png", shown, scratch.path(c.mode + "-page")});
    EXPECT_EQ(drawn.exit_code, 0);
    // An image the reader had to repair could still be drawn with exit code 0, so silence on the
    // error stream is required too.
    EXPECT_EQ(drawn.err, "");
    // The page shows the same photo: both halves keep their colours.
    EXPECT_TRUE(color_near(rendered_color(shown, 1, 0.3, 0.5), c.left, 16));
    // The points at 0.3 and 0.7 of the width lie well inside each half, away from the blurred
    // seam. The tolerance of 16 allows for the loss of encoding the JPEG a second time.
    EXPECT_TRUE(color_near(rendered_color(shown, 1, 0.7, 0.5), c.right, 16));
  }
}

TEST(ReadPdfPreview, ShowsTheFileItselfWhenNothingNeedsScalingOrItCannotBeCopied) {
  Scratch scratch;
  const std::string manual = "/usr/share/doc/texlive-doc/latex/base/encguide.pdf";
  ASSERT_TRUE(std::filesystem::exists(manual)) << "texlive-latex-base-doc is not installed (scripts/setup.sh)";
  // At 12 MP this photo would be scaled if nothing else were wrong. The cut, locked and halved
  // files are made from it, so size alone cannot explain why they come back unchanged.
  const std::string photo = photo_pdf(scratch, "photo", "RGB", 3000, 4000);
  const std::string whole = read_whole_file(photo);

  const std::string cut = scratch.path("cut.pdf");
  // Dropping the last 300 bytes takes away the end of the file, where a reader looks for the
  // position of the cross-reference data.
  write_file(cut, whole.substr(0, whole.size() - 300));
  const std::string locked = scratch.path("locked.pdf");
  ASSERT_EQ(run_tool("qpdf", {"--encrypt", "user-pw", "owner-pw", "256", "--", photo, locked}).exit_code, 0);
  // The photo's JPEG data cut in half: libjpeg would fill the rest with grey.
  const std::string half_jpeg = scratch.path("half-jpeg.pdf");
  write_file(half_jpeg, whole);
  modify_pdf(half_jpeg, [](QPDF& pdf) {
    auto image = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages().begin()->second;
    auto raw = image.getRawStreamData();
    // The raw data is the JPEG still encoded, so half of its bytes is a JPEG that breaks off
    // midway. The image keeps its filter and its stated size.
    std::string half(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize() / 2);
    image.replaceStreamData(half, image.getDict().getKey("/Filter"), QPDFObjectHandle::newNull());
  });
  const std::string cmyk = photo_pdf(scratch, "cmyk", "CMYK", 3000, 4000);
  // 1600 by 2400 is 3.84 MP, small enough to need no scaling.
  const std::string small = photo_pdf(scratch, "small", "RGB", 1600, 2400);

  for (const std::string& path : {manual, cut, locked, half_jpeg, cmyk, small}) {
    SCOPED_TRACE(path);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a mismatch.
    EXPECT_TRUE(preview_of(path, scratch.path("shown.pdf")) == read_whole_file(path));
  }
}

TEST(ReadPdfPreview, RefusesLikeReadFileBase64) {
  Scratch scratch;
  const std::string photo = photo_pdf(scratch, "photo", "RGB", 3000, 4000);
  // A limit of 0 MB makes any file with content too large, so no huge fixture is needed. The photo
  // is one that could have been scaled, which shows that the limit is not applied to the smaller
  // preview.
  Reply over = invoke("read_pdf_preview", {{"filePath", photo}, {"maxSizeMb", 0}});
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.body, "TOO_LARGE");
  EXPECT_EQ(invoke("read_pdf_preview", {{"filePath", scratch.path("missing.pdf")}}).body,
            "Cannot read file: No such file or directory (os error 2)");
  EXPECT_EQ(invoke("read_pdf_preview", {{"filePath", scratch.root()}}).body,
            "Cannot read file: Is a directory (os error 21)");
}

}  // namespace
}  // namespace zarvo::test
