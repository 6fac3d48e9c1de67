/*
 * Exercises the images_to_pdf command from the outside: a test writes small PNG or JPEG files into
 * a scratch folder, sends their paths through `run`, and checks either the exact error text or the
 * PDF that was written. `page_image` reopens that PDF with qpdf and copies out what one page
 * draws, so stored samples, soft masks and placement can be compared as plain values. Where stored
 * data can't prove what a viewer sees, the page is rendered and single spots are compared by
 * colour. The placement, JPEG frame and EXIF functions are also called directly, with hand-built
 * byte strings made by `jpeg_header` and `exif_segment`. A refused input must leave no new output
 * file and no change to an old one.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "commands/images_to_pdf/image_intake.h"
#include "commands/images_to_pdf/page_layout.h"
#include "lib/process.h"
#include "support/image_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// A refusal is not thrown: it comes back as a reply whose `ok` is false and whose `body` is the
// message to show. On success the body is JSON text, so tests that go on to open the PDF assert
// `ok` first.
Reply run(const std::vector<std::string>& images, const std::string& output) {
  return invoke("images_to_pdf", {{"imagePaths", images}, {"outputPath", output}});
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// What page n of a written PDF draws: its image XObject and content.
struct PageImage {
  // Identifies the object inside its own PDF, so two ids can be compared only when both pages come
  // from the same file.
  QPDFObjGen id;
  std::string type, subtype, color_space, filter, decode;
  long long width = 0, height = 0, bits = 0;
  std::string raw;      // stream bytes as stored
  // Stays empty for a DCTDecode image; compare `raw` for those.
  std::string samples;  // decoded (for FlateDecode images)
  // No value means the image has no /SMask at all, which differs from a mask that decodes to
  // nothing.
  std::optional<std::string> mask;  // decoded soft mask samples
  std::string mask_color_space;
  std::string content;  // the page's content stream, decoded
  bool content_filtered = false;
  std::vector<double> media_box;
};

// qpdf returns names with their leading slash, which is dropped here: "/DeviceRGB" becomes
// "DeviceRGB". A missing key gives a null object, so an absent entry reads as an empty string and
// fails the comparison instead of throwing.
std::string name_of(QPDFObjectHandle h) { return h.isName() ? h.getName().substr(1) : ""; }

// Pages count from 1. A number outside the document makes `at` throw, as page 0 wraps to a huge
// index. Everything returned is copied out, because the qpdf handles belong to the local `pdf` and
// must not be used after it is gone. The image has to be registered under the name /Img, the same
// name the content stream draws.
PageImage page_image(const std::string& pdf_path, int page) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(pdf_path.c_str());
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  auto p = pages.at(static_cast<size_t>(page - 1)).getObjectHandle();
  PageImage out;
  auto image = p.getKey("/Resources").getKey("/XObject").getKey("/Img");
  auto dict = image.getDict();
  out.id = image.getObjGen();
  out.type = name_of(dict.getKey("/Type"));
  out.subtype = name_of(dict.getKey("/Subtype"));
  out.color_space = name_of(dict.getKey("/ColorSpace"));
  out.filter = name_of(dict.getKey("/Filter"));
  if (dict.hasKey("/Decode")) out.decode = dict.getKey("/Decode").unparse();
  out.width = dict.getKey("/Width").getIntValue();
  out.height = dict.getKey("/Height").getIntValue();
  out.bits = dict.getKey("/BitsPerComponent").getIntValue();
  // Raw data is the stream before any filter is undone. For a JPEG that is the JPEG file itself,
  // which lets a test prove it was embedded without being encoded again.
  auto raw = image.getRawStreamData();
  out.raw.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  if (out.filter == "FlateDecode") {
    // The generalized level undoes general-purpose filters such as Flate but not image codecs such
    // as DCT, hence the check on the filter name above.
    auto decoded = image.getStreamData(qpdf_dl_generalized);
    out.samples.assign(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
  }
  if (dict.hasKey("/SMask")) {
    auto mask = dict.getKey("/SMask");
    auto decoded = mask.getStreamData(qpdf_dl_generalized);
    out.mask = std::string(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
    out.mask_color_space = name_of(mask.getDict().getKey("/ColorSpace"));
    // These expectations sit in the helper so that every test reading a page with a mask also
    // checks that the mask has one 8-bit sample per image pixel.
    EXPECT_EQ(mask.getDict().getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(mask.getDict().getKey("/Width").getIntValue(), out.width);
    EXPECT_EQ(mask.getDict().getKey("/Height").getIntValue(), out.height);
  }
  auto contents = p.getKey("/Contents");
  // Taken from the dictionary because the decoded data below looks the same whether or not the
  // stream was compressed.
  out.content_filtered = contents.getDict().hasKey("/Filter");
  auto content = contents.getStreamData(qpdf_dl_generalized);
  out.content.assign(reinterpret_cast<const char*>(content->getBuffer()), content->getSize());
  for (auto& v : p.getKey("/MediaBox").aitems()) out.media_box.push_back(v.getNumericValue());
  return out;
}

// Takes integers so that zero bytes can stand in the middle, where a plain string literal would
// end. Only the low eight bits of a value survive the cast, so callers split wider numbers
// themselves.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

PngPicture grey_png(std::uint32_t w, std::uint32_t h) {
  PngPicture png_picture{.width = w, .height = h, .color_type = PNG_COLOR_TYPE_GRAY};
  // Values run from 0 to 250, so they fit one 8-bit sample. As 251 does not divide the widths used
  // here, neighbouring rows start differently: in the 800-wide picture the second row starts at
  // 800 % 251 = 47, so a shifted or repeated row would show.
  for (std::uint32_t i = 0; i < w * h; ++i) png_picture.samples.push_back(static_cast<std::uint16_t>(i % 251));
  return png_picture;
}

TEST(ImagesToPdf, RefusesAnEmptyListAndChecksEveryPathBeforeReadingAny) {
  Scratch s;
  auto out = s.path("out.pdf");
  auto reply = run({}, out);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Chưa chọn ảnh nào.");
  EXPECT_FALSE(exists(out));

  // The first file exists but is no image: the missing second one is still
  // reported first.
  write_file(s.path("not-an-image.png"), "hello");
  reply = run({s.path("not-an-image.png"), s.path("missing.png")}, out);
  EXPECT_EQ(reply.body, "File không tồn tại: " + s.path("missing.png"));
  EXPECT_FALSE(exists(out));

  // Leaving the key out is a different failure from passing an empty list: it is reported as an
  // argument error, in English, and not with the message for an empty choice.
  reply = invoke("images_to_pdf", {{"outputPath", out}});
  EXPECT_EQ(reply.body,
            "invalid args `imagePaths` for command `images_to_pdf`: command images_to_pdf missing required key "
            "imagePaths");
}

TEST(ImagesToPdf, WritesOneA4PagePerImageInListOrder) {
  Scratch s;
  write_png(s.path("wide.png"), grey_png(800, 600));
  write_jpeg(s.path("tall.jpg"), {.mode = "RGB", .width = 1080, .height = 1920, .color = {0, 128, 0}});
  auto out = s.path("out.pdf");
  auto reply = run({s.path("wide.png"), s.path("tall.jpg"), s.path("wide.png")}, out);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, to_json_text(Json{{"output_path", out},
                                          {"page_count", 3},
                                          {"message", "Đã chuyển 3 ảnh thành PDF thành công!"}}));
  EXPECT_EQ(read_whole_file(out).substr(0, 8), "%PDF-1.5");
  ASSERT_EQ(pdf_page_count(out), 3);

  auto first = page_image(out, 1), second = page_image(out, 2), third = page_image(out, 3);
  for (const auto& page : {first, second, third}) {
    EXPECT_EQ(page.media_box, (std::vector<double>{0, 0, 595, 842}));
    EXPECT_EQ(page.type, "XObject");
    EXPECT_EQ(page.subtype, "Image");
    EXPECT_EQ(page.bits, 8);
    EXPECT_FALSE(page.content_filtered);
  }
  // 800x600 is limited by width: the scale is 595 / 800 = 0.74375, the height 600 * 0.74375 =
  // 446.25, and the space left over is halved to (842 - 446.25) / 2 = 197.875 below the image.
  EXPECT_EQ(first.content, "q 595 0 0 446.25 0 197.875 cm /Img Do Q");
  // 1080x1920 is limited by height: the scale is 842 / 1920, the width becomes 473.625, and (595 -
  // 473.625) / 2 = 60.6875 is left on each side.
  EXPECT_EQ(second.content, "q 473.625 0 0 842 60.6875 0 cm /Img Do Q");
  EXPECT_EQ(first.width, 800);
  EXPECT_EQ(first.height, 600);
  EXPECT_EQ(first.filter, "FlateDecode");
  EXPECT_EQ(first.color_space, "DeviceGray");
  EXPECT_EQ(second.filter, "DCTDecode");
  EXPECT_EQ(second.raw, read_whole_file(s.path("tall.jpg")));  // embedded unchanged
  // The same path twice gives two images with the same samples.
  EXPECT_NE(first.id, third.id);
  EXPECT_EQ(first.raw, third.raw);
  const auto grey = grey_png(800, 600).samples;
  // The fixture keeps samples as 16-bit numbers; building a string from them narrows each to one
  // byte, which loses nothing as none exceeds 250.
  EXPECT_EQ(first.samples, std::string(grey.begin(), grey.end()));
}

TEST(ImagesToPdf, ScalesEachImageToFitTheA4PageAndCentresIt) {
  struct Case {
    std::uint32_t w, h;
    const char* content;
  };
  // The expected text is exact to the last digit, so a change in the order of the arithmetic or in
  // number formatting fails here. 1190x1684 is twice the page and fits with no margin, while 1x1
  // is enlarged to 595 and gets (842 - 595) / 2 = 123.5 below it. For 71x1, rounding makes the
  // width a hair more than 595 and the left margin a tiny negative number. It must be written out
  // in full, since PDF numbers have no exponent form.
  const Case cases[] = {
      {800, 600, "q 595 0 0 446.25 0 197.875 cm /Img Do Q"},
      {600, 800, "q 595 0 0 793.3333333333334 0 24.333333333333314 cm /Img Do Q"},
      {1080, 1920, "q 473.625 0 0 842 60.6875 0 cm /Img Do Q"},
      {1190, 1684, "q 595 0 0 842 0 0 cm /Img Do Q"},
      {1, 1, "q 595 0 0 595 0 123.5 cm /Img Do Q"},
      {71, 1,
       "q 595.0000000000001 0 0 8.380281690140846 -0.00000000000005684341886080802 416.8098591549296 cm /Img Do Q"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(image_page_content(fit_image_on_a4(c.w, c.h)), c.content) << c.w << "x" << c.h;
}

TEST(ImagesToPdf, ChoosesTheFileKindByExtensionAlone) {
  Scratch s;
  write_png(s.path("real.png"), grey_png(2, 2));
  write_jpeg(s.path("real.jpg"), {});
  const std::string png = read_whole_file(s.path("real.png"));
  const std::string jpeg = read_whole_file(s.path("real.jpg"));
  // Has an accepted extension but can't be read as a file, which the last check of this test
  // relies on.
  std::filesystem::create_directory(s.path("folder.png"));
  struct Case {
    const char* name;
    std::string content;
    std::string expected;  // empty: converted
  };
  // Letter case is ignored and only the part after the last dot counts, so "archive.tar.PNG" is a
  // PNG. A name that is just ".png" has no extension, so the message ends with nothing after the
  // colon. Good PNG bytes under a .gif name are refused, and bytes that don't match an accepted
  // extension fail in the reader that extension chose.
  const Case cases[] = {
      {"Photo.JPG", jpeg, ""},
      {"scan.Jpeg", jpeg, ""},
      {"shot.PNG", png, ""},
      {"archive.tar.PNG", png, ""},
      {"image.gif", png, "Định dạng ảnh không được hỗ trợ: gif"},
      {"no-extension", png, "Định dạng ảnh không được hỗ trợ: "},
      {".png", png, "Định dạng ảnh không được hỗ trợ: "},
      {"png-inside.jpg", png, "Không thể đọc kích thước JPEG: Không phải file JPEG hợp lệ."},
      {"jpeg-inside.png", jpeg, "Không thể đọc PNG: Not a PNG file"},
  };
  for (const auto& c : cases) {
    write_file(s.path(c.name), c.content);
    // Each case has its own output path, so a PDF from an earlier success can't upset the check
    // that a refused case wrote nothing.
    auto out = s.path(std::string(c.name) + ".pdf");
    auto reply = run({s.path(c.name)}, out);
    if (c.expected.empty()) {
      EXPECT_TRUE(reply.ok) << c.name << ": " << reply.body;
      EXPECT_EQ(pdf_page_count(out), 1) << c.name;
    } else {
      EXPECT_EQ(reply.body, c.expected) << c.name;
      EXPECT_FALSE(exists(out)) << c.name;
    }
  }
  // Reading comes before the extension: a folder is unreadable whatever its name.
  EXPECT_EQ(run({s.path("folder.png")}, s.path("f.pdf")).body,
            "Không thể đọc file " + s.path("folder.png") + ": Is a directory (os error 21)");
}

// A JPEG header up to its first scan: SOI, an APP0 to jump over, the given
// frame header (marker C0 baseline, C1 extended, C2 progressive, ...) with
// one 3-byte entry per component, and a start of scan naming them all.
std::string jpeg_header(int marker, int height, int width, int components, int precision = 8) {
  // Eight bytes: the two of SOI, the APP0 marker, a length of 4 that counts its own two bytes, and
  // two bytes of content. The frame header therefore starts at offset 8, and later tests cut and
  // patch this string by fixed offsets.
  std::string header = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00});
  // The length covers itself (2), precision (1), height (2), width (2) and the component count
  // (1), which makes 8, plus 3 per component: 17 for three. Height comes before width. The low
  // byte of the length lies at offset 11 and the component count at 17; with three components the
  // segment ends at 27.
  header += bytes({0xFF, marker, 0x00, 8 + 3 * components, precision, height >> 8, height & 0xFF, width >> 8,
                   width & 0xFF, components});
  for (int c = 1; c <= components; ++c) header += bytes({c, 0x11, 0});
  // The scan length is 2 for itself, 1 for the count, 2 per component and 3 for the closing bytes.
  // With three components that is 12, and the whole header is 41 bytes long.
  header += bytes({0xFF, 0xDA, 0x00, 6 + 2 * components, components});
  for (int c = 1; c <= components; ++c) header += bytes({c, 0x00});
  return header + bytes({0, 63, 0});
}

TEST(ImagesToPdf, ReadsTheJpegFrameHeaderAndRefusesWhatItCannotPlace) {
  struct Case {
    const char* label;
    std::string content;
    std::string expected;
  };
  const std::string not_jpeg = "Không thể đọc kích thước JPEG: Không phải file JPEG hợp lệ.";
  const std::string no_size = "Không thể đọc kích thước JPEG: Không tìm thấy kích thước trong file JPEG.";
  // A missing SOI is reported as no JPEG, while a file that starts properly but never gives a
  // usable size gets the other message. C3 and C9 frames are passed over as if no frame were
  // there, and a frame counts only once a scan follows it: 27 bytes stop just before the scan
  // marker. Two components or 12-bit samples do give a size, so those get messages naming the real
  // obstacle.
  const Case cases[] = {
      {"empty", "", not_jpeg},
      {"two bytes", bytes({0xFF, 0xD8}), no_size},
      {"three bytes", bytes({0xFF, 0xD8, 0xFF}), no_size},
      {"lossless frame only", jpeg_header(0xC3, 16, 32, 3), no_size},
      {"arithmetic frame only", jpeg_header(0xC9, 16, 32, 3), no_size},
      {"cut before the component count", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0, 16, 0, 32}), no_size},
      {"frame without a scan", jpeg_header(0xC0, 16, 32, 3).substr(0, 27), no_size},
      {"zero lines", jpeg_header(0xC0, 0, 32, 3), no_size},
      {"two components", jpeg_header(0xC0, 16, 32, 2), "Ảnh JPEG có 2 kênh màu, không được hỗ trợ."},
      {"12-bit samples", jpeg_header(0xC1, 16, 32, 3, 12),
       "Ảnh JPEG 12-bit không được hỗ trợ (chỉ hỗ trợ JPEG 8-bit)."},
  };
  Scratch s;
  for (const auto& c : cases) {
    auto path = s.path(std::string(c.label) + ".jpg");
    write_file(path, c.content);
    EXPECT_EQ(run({path}, s.path("out.pdf")).body, c.expected) << c.label;
  }
  // All cases above share this output path, so one check after the loop covers them.
  EXPECT_FALSE(exists(s.path("out.pdf")));

  // A progressive frame header gives the size too.
  write_jpeg(s.path("progressive.jpg"), {.mode = "L", .width = 32, .height = 16, .color = {90}, .progressive = true});
  // Must stop the test on failure, as the next line opens the PDF.
  ASSERT_TRUE(run({s.path("progressive.jpg")}, s.path("out.pdf")).ok);
  auto page = page_image(s.path("out.pdf"), 1);
  EXPECT_EQ(page.width, 32);
  EXPECT_EQ(page.height, 16);
  EXPECT_EQ(page.color_space, "DeviceGray");
}

// The content of an APP1 "Exif" segment: a TIFF structure in the given
// byte order whose first IFD, at `ifd0`, holds the entries (tag, type,
// count, value in the 4-byte field) and then the offset of the next IFD.
struct IfdEntry {
  // `value` is held at full width for both types; `exif_segment` decides by `type` how it is laid
  // out in the field.
  std::uint16_t tag, type;
  std::uint32_t count, value;
};
// The IFD is written at offset 8 whatever `ifd0` says. `ifd0` and `declared_count` change only
// what the block claims, so a test can make it point elsewhere or promise more or fewer entries
// than it holds.
std::string exif_segment(const std::vector<IfdEntry>& entries, std::uint32_t next_ifd = 0, bool big_endian = false,
                         std::uint32_t ifd0 = 8, std::optional<std::uint16_t> declared_count = std::nullopt) {
  auto u16 = [&](std::uint32_t v) {
    return big_endian ? bytes({int(v >> 8 & 0xFF), int(v & 0xFF)}) : bytes({int(v & 0xFF), int(v >> 8 & 0xFF)});
  };
  // Built from two 16-bit halves, which `u16` orders inside themselves; only the order of the
  // halves is chosen here. The value 8 becomes 00 00 00 08 after "MM" and 08 00 00 00 after "II".
  auto u32 = [&](std::uint32_t v) { return big_endian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
  std::string tiff = (big_endian ? "MM" : "II") + u16(42) + u32(ifd0);
  tiff.resize(std::max<size_t>(tiff.size(), 8), '\0');
  tiff += u16(declared_count.value_or(static_cast<std::uint16_t>(entries.size())));
  for (const auto& e : entries) {
    // A SHORT value sits in the first two bytes of the field.
    std::string value = e.type == 3 ? u16(e.value) + u16(0) : u32(e.value);
    // Twelve bytes per entry: 2 for the tag, 2 for the type, 4 for the count and 4 for the value.
    tiff += u16(e.tag) + u16(e.type) + u32(e.count) + value;
  }
  tiff += u32(next_ifd);
  // The explicit length keeps the two zero bytes, which would otherwise end the literal after
  // "Exif".
  return std::string("Exif\0\0", 6) + tiff;
}

// A JPEG whose bytes lie about their own layout is refused or read within
// its bounds; an EXIF block that points outside itself or back into itself
// gives the orientation it states plainly, or none.
TEST(ImagesToPdf, JpegAndExifReadersStandUpToLyingFiles) {
  constexpr std::uint16_t kOrientation = 0x0112, kExifIfd = 0x8769, kShort = 3, kLong = 4;
  struct ExifCase {
    const char* label;
    std::string segment;
    int orientation;
  };
  // An orientation of 1 is the fallback when no valid one is found. Offset 8 is the first IFD
  // itself, so links with that value form a loop the reader has to leave. Offset 0xFFFFFFF0 wraps
  // to 0 if 16 is added in 32 bits. A count of 0xFFFF still yields the one real entry before the
  // data runs out. The cut at 20 bytes passes the prefix (6), TIFF header (8) and entry count (2),
  // leaving only the tag and type of the entry.
  const ExifCase exif_cases[] = {
      {"little-endian", exif_segment({{kOrientation, kShort, 1, 6}}), 6},
      {"big-endian", exif_segment({{kOrientation, kShort, 1, 3}}, 0, true), 3},
      {"next IFD is itself", exif_segment({{kOrientation, kShort, 1, 8}}, 8), 8},
      {"EXIF IFD is the first IFD", exif_segment({{kOrientation, kShort, 1, 5}, {kExifIfd, kLong, 1, 8}}, 8), 5},
      {"first IFD past the end", exif_segment({{kOrientation, kShort, 1, 6}}, 0, false, 0xFFFFFFF0), 1},
      {"count beyond the block", exif_segment({{kOrientation, kShort, 1, 6}}, 0, false, 8, 0xFFFF), 6},
      {"count of zero", exif_segment({{kOrientation, kShort, 1, 6}}, 0, false, 8, 0), 1},
      {"orientation as a LONG", exif_segment({{kOrientation, kLong, 1, 6}}), 1},
      {"orientation out of range", exif_segment({{kOrientation, kShort, 1, 9}}), 1},
      {"cut inside the entry", exif_segment({{kOrientation, kShort, 1, 6}}).substr(0, 20), 1},
      {"no TIFF header", std::string("Exif\0\0", 6), 1},
      {"not a byte order", "Exif" + bytes({0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0}), 1},
  };
  for (const auto& c : exif_cases) EXPECT_EQ(exif_orientation(c.segment), c.orientation) << c.label;

  // Segment lengths that run past the end of the file, are too short to
  // count themselves, or disagree with the frame header's content: refused,
  // or (a segment too short to hold anything is empty) read as they are.
  const std::string header = jpeg_header(0xC0, 16, 32, 3);
  struct JpegCase {
    const char* label;
    std::string content;
    bool readable;
  };
  // A segment length normally counts its own two bytes, so 0 and 1 are impossible; they are taken
  // as an empty segment and the frame header right after is still found. A frame length of 9
  // leaves one byte for component entries that need nine, and 255 components would need 8 + 765
  // bytes where 17 are declared. The byte ten from the end is the component count of the scan.
  const JpegCase lying[] = {
      {"APP1 longer than the file",
       bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF}) + exif_segment({{kOrientation, kShort, 1, 6}}), false},
      {"segment length 0", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00}) + header.substr(8), true},
      {"segment length 1", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}) + header.substr(8), true},
      {"frame length short of its components", [&] { auto h = header; h[11] = 9; return h; }(), false},
      {"frame declares 255 components", [&] { auto h = header; h[17] = static_cast<char>(255); return h; }(), false},
      {"scan names no component", [&] { auto h = header; h[h.size() - 10] = 0; return h; }(), false},
  };
  for (const auto& c : lying) {
    auto frame = jpeg_frame(c.content);
    ASSERT_EQ(frame.ok(), c.readable) << c.label;
    if (frame) {
      EXPECT_EQ(frame->width, 32u) << c.label;
      EXPECT_EQ(frame->height, 16u) << c.label;
    } else {
      EXPECT_EQ(frame.error(), "Không tìm thấy kích thước trong file JPEG.") << c.label;
    }
  }

  // A real photo cut after every byte of its header: each prefix is refused
  // until the scan starts, and none is read past its end.
  Scratch s;
  write_jpeg(s.path("photo.jpg"), {.mode = "RGB", .width = 48, .height = 32, .color = {10, 200, 30}});
  const std::string photo = read_whole_file(s.path("photo.jpg"));
  const size_t scan = photo.find(bytes({0xFF, 0xDA}));
  ASSERT_NE(scan, std::string::npos);
  // The prefixes stop short of the scan marker, so even the longest one holds the complete frame
  // header and must still be refused.
  for (size_t n = 0; n < scan; ++n) EXPECT_FALSE(jpeg_frame(photo.substr(0, n))) << n;
  auto whole = jpeg_frame(photo);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width, 48u);
  EXPECT_EQ(whole->height, 32u);

  // A loop of IFD offsets inside a real photo's EXIF block: the photo is
  // still placed, turned as its plain orientation says (6: a quarter turn,
  // so the page image is 32 wide and 48 high).
  const std::string loop = exif_segment({{kOrientation, kShort, 1, 6}, {kExifIfd, kLong, 1, 8}}, 8);
  // The length includes its own two bytes but not the marker. The block is 6 + 8 + 2 + 24 + 4 = 44
  // bytes, so 46 is written, as 00 2E.
  const std::string app1 = bytes({0xFF, 0xE1, int((loop.size() + 2) >> 8), int((loop.size() + 2) & 0xFF)}) + loop;
  // The first two bytes are SOI, which must stay in front; the new segment goes directly after it.
  write_file(s.path("looping exif.jpg"), photo.substr(0, 2) + app1 + photo.substr(2));
  auto turned = jpeg_frame(read_whole_file(s.path("looping exif.jpg")));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->orientation, 6);
  EXPECT_TRUE(run({s.path("looping exif.jpg")}, s.path("out.pdf")).ok);
}

// Removes every APP14 segment (the Adobe marker) from a JPEG.
std::string without_adobe_marker(std::string jpeg) {
  // Starts after the two bytes of SOI and walks from marker to marker. The bound guarantees that
  // the marker and both length bytes can be read.
  for (size_t a = 2; a + 3 < jpeg.size();) {
    // Without the casts, bytes of 0x80 and above could be negative where char is signed and would
    // spoil the combined length.
    size_t length = (static_cast<unsigned char>(jpeg[a + 2]) << 8) | static_cast<unsigned char>(jpeg[a + 3]);
    if (static_cast<unsigned char>(jpeg[a + 1]) == 0xEE) {
      // Erasing moves the next segment to the same position, so the loop goes on without advancing
      // `a`; a step here would jump over that segment.
      jpeg.erase(a, 2 + length);
      continue;
    }
    // Compressed data follows the start of scan and has no segment lengths to walk by.
    if (static_cast<unsigned char>(jpeg[a + 1]) == 0xDA) break;
    a += 2 + length;
  }
  return jpeg;
}

TEST(ImagesToPdf, JpegColoursComeOutRightForRgbGreyAndCmyk) {
  Scratch s;
  write_jpeg(s.path("rgb.jpg"), {.mode = "RGB", .width = 64, .height = 64, .color = {220, 0, 0}, .right_color = std::vector{0, 0, 220}});
  write_jpeg(s.path("grey.jpg"), {.mode = "L", .width = 64, .height = 64, .color = {60}});
  // Full magenta and full yellow with no cyan or black, which should show as red.
  write_jpeg(s.path("cmyk.jpg"), {.mode = "CMYK", .width = 64, .height = 64, .color = {0, 255, 255, 0}});
  write_jpeg(s.path("progressive.jpg"),
             {.mode = "RGB", .width = 64, .height = 64, .color = {0, 160, 0}, .progressive = true});
  // Same compressed data as cmyk.jpg, with only the Adobe marker gone. This isolates the marker as
  // the reason for the /Decode array: the image below must have none, although its pixels are the
  // same.
  write_file(s.path("plain-cmyk.jpg"), without_adobe_marker(read_whole_file(s.path("cmyk.jpg"))));
  auto out = s.path("out.pdf");
  auto reply = run({s.path("rgb.jpg"), s.path("grey.jpg"), s.path("cmyk.jpg"), s.path("progressive.jpg"),
                    s.path("plain-cmyk.jpg")},
                   out);
  ASSERT_TRUE(reply.ok) << reply.body;

  EXPECT_EQ(page_image(out, 1).color_space, "DeviceRGB");
  EXPECT_EQ(page_image(out, 2).color_space, "DeviceGray");
  // The /Decode array maps each of the four channels from 1 down to 0, so a stored 255 counts as
  // no ink.
  auto cmyk = page_image(out, 3);
  EXPECT_EQ(cmyk.color_space, "DeviceCMYK");
  EXPECT_EQ(cmyk.decode, "[ 1 0 1 0 1 0 1 0 ]");  // PIL writes Adobe-style inverted CMYK
  auto progressive = page_image(out, 4);
  EXPECT_EQ(progressive.color_space, "DeviceRGB");
  EXPECT_EQ(progressive.width, 64);
  auto plain = page_image(out, 5);
  EXPECT_EQ(plain.color_space, "DeviceCMYK");
  EXPECT_EQ(plain.decode, "");

  // A square image covers the page's width and its vertical middle.
  auto left = rendered_color(out, 1, 0.25, 0.5), right = rendered_color(out, 1, 0.75, 0.5);
  EXPECT_TRUE(color_near(left, {220, 0, 0})) << left.r << "," << left.g << "," << left.b;
  EXPECT_TRUE(color_near(right, {0, 0, 220})) << right.r << "," << right.g << "," << right.b;
  auto grey = rendered_color(out, 2, 0.5, 0.5);
  EXPECT_TRUE(color_near(grey, {60, 60, 60})) << grey.r << "," << grey.g << "," << grey.b;
  // Renderers convert CMYK approximately; red must stay clearly red.
  auto red = rendered_color(out, 3, 0.5, 0.5);
  EXPECT_TRUE(red.r > 200 && red.g < 60 && red.b < 60) << red.r << "," << red.g << "," << red.b;
  auto green = rendered_color(out, 4, 0.5, 0.5);
  EXPECT_TRUE(color_near(green, {0, 160, 0})) << green.r << "," << green.g << "," << green.b;
  // Off the image the page stays white.
  auto margin = rendered_color(out, 1, 0.5, 0.05);
  // The square image spans 595 of the 842 points, leaving a band of 123.5 above and below. A
  // height of 0.05 is about 42 points from the edge, well inside that band whichever end it is
  // measured from.
  EXPECT_TRUE(color_near(margin, {255, 255, 255}, 2));
}

// A phone stores a portrait photo as it came off the sensor and says in its
// EXIF how to turn it. For each of the eight orientations the page must show
// the picture as PIL's exif_transpose (what viewers do) shows it, fitted on
// the page in that shape: the colour of each quarter is checked.
TEST(ImagesToPdf, PhotosShowAsTheirExifOrientationTellsViewers) {
  // All eight files store the same 60x30 pixels and differ in the orientation tag, so the expected
  // picture comes from PIL and not from a table kept here. Orientations 5 to 8 swap the sides,
  // giving 30x60. Each file prints one line: the word SHOWN, the shown size, then red, green and
  // blue for the four quarters, row by row from the top left.
  static const char* kScript = R"(
import sys
from PIL import Image, ImageOps
folder = sys.argv[1]
image = Image.new("RGB", (60, 30))
quarters = [(255, 0, 0), (0, 160, 0), (0, 0, 255), (255, 255, 0)]  # top left, top right, bottom left, bottom right
for i, colour in enumerate(quarters):
    image.paste(colour, ((i % 2) * 30, (i // 2) * 15, (i % 2) * 30 + 30, (i // 2) * 15 + 15))
for orientation in range(1, 9):
    exif = Image.Exif()
    exif[0x0112] = orientation
    path = "%s/%d.jpg" % (folder, orientation)
    image.save(path, "JPEG", quality=95, exif=exif.tobytes())
    shown = ImageOps.exif_transpose(Image.open(path))
    w, h = shown.size
    spots = [shown.getpixel((int(w * fx), int(h * fy))) for fy in (0.25, 0.75) for fx in (0.25, 0.75)]
    print("SHOWN", w, h, *[c for spot in spots for c in spot])
)";
  Scratch s;
  ProcessSpec request;
  request.program = "/usr/bin/python3";
  // With `-c`, whatever follows the script reaches it as arguments, so the folder is
  // `sys.argv[1]`.
  request.args = {"-c", kScript, s.root()};
  auto made = run_process(request);
  // Covers both ways to fail: the process could not be run, or Python ended with an error, for
  // which its own error output is shown.
  ASSERT_TRUE(static_cast<bool>(made) && made->exit_code == 0) << (made ? made->err : made.error());
  std::istringstream shown(made->out);
  std::vector<std::string> paths;
  for (int orientation = 1; orientation <= 8; ++orientation) paths.push_back(s.path(std::to_string(orientation) + ".jpg"));
  auto out = s.path("out.pdf");
  auto reply = run(paths, out);
  ASSERT_TRUE(reply.ok) << reply.body;

  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    std::string word;
    double w = 0, h = 0;
    shown >> word >> w >> h;
    // Finding the word here proves that the previous round read exactly its twelve colour numbers
    // and the two sequences are still in step.
    ASSERT_EQ(word, "SHOWN");
    // Repeats the fitting rule on the shown size, not the stored one. 60x30 becomes 595 x 297.5
    // points, while the turned 30x60 becomes 421 x 842.
    const double scale = std::min(kA4Width / w, kA4Height / h), dw = w * scale, dh = h * scale;
    int spot = 0;
    // Must run in the order the script prints, rows outside and columns inside, because the
    // colours are read from the stream as they come.
    for (double fy : {0.25, 0.75})
      for (double fx : {0.25, 0.75}) {
        Rgb want{};
        shown >> want.r >> want.g >> want.b;
        // Turns a spot in the picture into a fraction of the page by adding the margin. For 60x30
        // the upper quarter lies at (272.25 + 0.25 * 297.5) / 842, about 0.41 of the page height.
        auto got = rendered_color(out, orientation, ((kA4Width - dw) / 2 + fx * dw) / kA4Width,
                                  ((kA4Height - dh) / 2 + fy * dh) / kA4Height);
        EXPECT_TRUE(color_near(got, want, 40)) << "quarter " << spot++ << ": " << got.r << "," << got.g << ","
                                               << got.b << " for " << want.r << "," << want.g << "," << want.b;
      }
  }
}

// A JPEG the viewer could not decode whole would give a blank or half-grey
// page: it is refused, naming the file; a whole one with bytes after its end
// passes.
TEST(ImagesToPdf, RefusesAJpegThatDoesNotDecodeWhole) {
  Scratch s;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    auto whole = s.path("whole.jpg");
    write_jpeg(whole, {.mode = "RGB", .width = 256, .height = 256, .color = {10, 120, 200},
                       .right_color = std::vector{250, 250, 0}, .progressive = progressive});
    // This local string hides the `bytes` helper for the rest of the loop body.
    const std::string bytes = read_whole_file(whole);
    auto cut = s.path("cut short.jpg");
    write_file(cut, bytes.substr(0, bytes.size() * 2 / 3));
    auto out = s.path(progressive ? "progressive.pdf" : "baseline.pdf");
    // The good image comes first, so the failure arrives after one image has already been
    // accepted, and still no file may appear.
    auto reply = run({whole, cut}, out);
    EXPECT_FALSE(reply.ok);
    // Ends at the opening bracket because the reason after it is not fixed by this test.
    const std::string expected = "Ảnh JPEG bị hỏng hoặc không đầy đủ, không thể đọc hết: " + cut + " (";
    EXPECT_EQ(reply.body.substr(0, expected.size()), expected) << reply.body;
    EXPECT_FALSE(exists(out));

    write_file(cut, bytes + "trailing bytes");
    EXPECT_TRUE(run({cut}, out).ok);
  }
}

TEST(ImagesToPdf, StoresEveryPngColourTypeAndDepthAsEightBitSamples) {
  struct Case {
    const char* label;
    PngPicture png_picture;
    const char* color_space;
    std::vector<int> color;
    std::optional<std::vector<int>> mask;
  };
  // Puts type and depth first so the table below stays readable; samples are given in the PNG's
  // own depth, not scaled to eight bits.
  auto png_picture = [](int type, int depth, std::uint32_t w, std::uint32_t h, std::vector<std::uint16_t> samples) {
    return PngPicture{.width = w, .height = h, .color_type = type, .bit_depth = depth, .samples = std::move(samples)};
  };
  PngPicture grey_trns = png_picture(PNG_COLOR_TYPE_GRAY, 8, 2, 1, {7, 8});
  grey_trns.transparent_color = {7};
  PngPicture rgb_trns = png_picture(PNG_COLOR_TYPE_RGB, 8, 2, 1, {1, 2, 3, 4, 5, 6});
  rgb_trns.transparent_color = {4, 5, 6};
  const int k = 257;  // 16-bit sample k * 257 is 8-bit sample k
  // Low depths are stretched to the full range: 1-bit samples times 255, 2-bit times 85 (2 gives
  // 170), 4-bit times 17 (5 gives 85). A mask is expected once some pixel is not fully opaque, so
  // the RGBA picture whose alpha is 255 has none. A transparent colour becomes a mask too: grey 7
  // matches and gives 0, grey 8 gives 255.
  const Case cases[] = {
      {"grey 1-bit", png_picture(PNG_COLOR_TYPE_GRAY, 1, 3, 1, {0, 1, 1}), "DeviceGray", {0, 255, 255}, {}},
      {"grey 2-bit", png_picture(PNG_COLOR_TYPE_GRAY, 2, 4, 1, {0, 1, 2, 3}), "DeviceGray", {0, 85, 170, 255}, {}},
      {"grey 4-bit", png_picture(PNG_COLOR_TYPE_GRAY, 4, 3, 1, {0, 5, 15}), "DeviceGray", {0, 85, 255}, {}},
      {"grey 8-bit", png_picture(PNG_COLOR_TYPE_GRAY, 8, 2, 2, {1, 2, 3, 4}), "DeviceGray", {1, 2, 3, 4}, {}},
      {"grey 16-bit", png_picture(PNG_COLOR_TYPE_GRAY, 16, 2, 1, {3 * k, 65535}), "DeviceGray", {3, 255}, {}},
      {"rgb 8-bit", png_picture(PNG_COLOR_TYPE_RGB, 8, 1, 2, {1, 2, 3, 4, 5, 6}), "DeviceRGB", {1, 2, 3, 4, 5, 6}, {}},
      {"rgb 16-bit", png_picture(PNG_COLOR_TYPE_RGB, 16, 1, 1, {10 * k, 20 * k, 30 * k}), "DeviceRGB", {10, 20, 30}, {}},
      {"grey+alpha 8-bit", png_picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 3, 1, {1, 9, 2, 9, 3, 9}), "DeviceGray", {1, 2, 3},
       std::vector{9, 9, 9}},
      {"grey+alpha 16-bit", png_picture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, 1, 1, {40 * k, 0}), "DeviceGray", {40},
       std::vector{0}},
      {"rgba 8-bit", png_picture(PNG_COLOR_TYPE_RGBA, 8, 2, 1, {10, 20, 30, 0, 40, 50, 60, 255}), "DeviceRGB",
       {10, 20, 30, 40, 50, 60}, std::vector{0, 255}},
      {"rgba 16-bit", png_picture(PNG_COLOR_TYPE_RGBA, 16, 1, 1, {1 * k, 2 * k, 3 * k, 128 * k}), "DeviceRGB", {1, 2, 3},
       std::vector{128}},
      {"opaque rgba", png_picture(PNG_COLOR_TYPE_RGBA, 8, 1, 1, {7, 8, 9, 255}), "DeviceRGB", {7, 8, 9}, {}},
      {"grey with transparent colour", grey_trns, "DeviceGray", {7, 8}, std::vector{0, 255}},
      {"rgb with transparent colour", rgb_trns, "DeviceRGB", {1, 2, 3, 4, 5, 6}, std::vector{255, 0}},
  };
  Scratch s;
  for (const auto& c : cases) {
    auto path = s.path(std::string(c.label) + ".png");
    write_png(path, c.png_picture);
    auto out = path + ".pdf";
    auto reply = run({path}, out);
    ASSERT_TRUE(reply.ok) << c.label << ": " << reply.body;
    auto page = page_image(out, 1);
    EXPECT_EQ(page.color_space, c.color_space) << c.label;
    EXPECT_EQ(page.bits, 8) << c.label;
    EXPECT_EQ(page.width, c.png_picture.width) << c.label;
    EXPECT_EQ(page.height, c.png_picture.height) << c.label;
    std::vector<int> got(page.samples.size());
    // Through unsigned char, as a stored 255 would otherwise read as -1 where char is signed.
    for (size_t i = 0; i < got.size(); ++i) got[i] = static_cast<unsigned char>(page.samples[i]);
    EXPECT_EQ(got, c.color) << c.label;
    // Has to stop the test on a mismatch, since the mask is dereferenced below when one is
    // expected.
    ASSERT_EQ(page.mask.has_value(), c.mask.has_value()) << c.label;
    if (c.mask) {
      std::vector<int> mask;
      for (char v : *page.mask) mask.push_back(static_cast<unsigned char>(v));
      EXPECT_EQ(mask, *c.mask) << c.label;
      EXPECT_EQ(page.mask_color_space, "DeviceGray") << c.label;
    }
  }
}

TEST(ImagesToPdf, InterlacedPngGivesTheSameSamplesAsAPlainOne) {
  Scratch s;
  PngPicture png_picture{.width = 11, .height = 9, .color_type = PNG_COLOR_TYPE_RGB};
  // As 37 is odd, any 256 samples in a row are all different, so a pixel put back in the wrong
  // place would change the result. Neither 11 nor 9 is a multiple of 8, so the interlacing grid
  // ends in incomplete blocks on both sides.
  for (int i = 0; i < 11 * 9 * 3; ++i) png_picture.samples.push_back(static_cast<std::uint16_t>((i * 37) % 256));
  write_png(s.path("plain.png"), png_picture);
  png_picture.interlaced = true;
  write_png(s.path("interlaced.png"), png_picture);
  ASSERT_TRUE(run({s.path("plain.png"), s.path("interlaced.png")}, s.path("out.pdf")).ok);
  auto plain = page_image(s.path("out.pdf"), 1), interlaced = page_image(s.path("out.pdf"), 2);
  EXPECT_EQ(plain.samples.size(), 11u * 9 * 3);
  EXPECT_EQ(interlaced.samples, plain.samples);
}

TEST(ImagesToPdf, TransparentPngAreasStayTransparentOnThePage) {
  // A 4x4 RGBA image: an invisible green ring around an opaque blue centre.
  Scratch s;
  PngPicture png_picture{.width = 4, .height = 4, .color_type = PNG_COLOR_TYPE_RGBA};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      bool centre = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      for (int v : centre ? std::vector{0, 0, 255, 255} : std::vector{0, 255, 0, 0})
        png_picture.samples.push_back(static_cast<std::uint16_t>(v));
    }
  write_png(s.path("ring.png"), png_picture);
  ASSERT_TRUE(run({s.path("ring.png")}, s.path("out.pdf")).ok);
  auto centre = rendered_color(s.path("out.pdf"), 1, 0.5, 0.5);
  // One tenth across falls in the first of four columns, each a quarter of the page wide, so this
  // spot is invisible green. White means the page shows through; green would mean that the alpha
  // was lost.
  auto ring = rendered_color(s.path("out.pdf"), 1, 0.1, 0.5);
  EXPECT_TRUE(color_near(centre, {0, 0, 255})) << centre.r << "," << centre.g << "," << centre.b;
  EXPECT_TRUE(color_near(ring, {255, 255, 255})) << ring.r << "," << ring.g << "," << ring.b;
}

TEST(ImagesToPdf, RefusesPalettesHugeAndBrokenPngs) {
  Scratch s;
  PngPicture palette8{.width = 2,
                      .color_type = PNG_COLOR_TYPE_PALETTE,
                      .samples = {0, 1},
                      .palette = {{{255, 0, 0}}, {{0, 0, 255}}}};
  PngPicture palette1 = palette8;
  // Only the depth differs from `palette8`; indexes 0 and 1 still fit in one bit.
  palette1.bit_depth = 1;
  write_png(s.path("palette8.png"), palette8);
  write_png(s.path("palette1.png"), palette1);
  write_file(s.path("huge.png"), png_declaring_size(30000, 30000));
  write_png(s.path("whole.png"), grey_png(64, 64));
  const std::string whole = read_whole_file(s.path("whole.png"));
  // Half a file gets past its header and fails while the pixels are decoded. The bad-header file
  // keeps only the 8-byte signature and fails earlier, which is why the two expect different
  // messages.
  write_file(s.path("truncated.png"), whole.substr(0, whole.size() / 2));
  write_file(s.path("bad-header.png"), whole.substr(0, 8) + "garbage that is no chunk");

  struct Case {
    const char* name;
    std::string expected_start;
  };
  // Only the start of a message is compared, as the libpng failures end in a detail that is not
  // fixed here. The huge file declares 30000 x 30000, or 900 million pixels, and must be refused
  // for that size.
  const Case cases[] = {
      {"palette8.png", "Định dạng màu PNG không được hỗ trợ: Indexed"},
      {"palette1.png", "Định dạng màu PNG không được hỗ trợ: Indexed"},
      {"huge.png", "Không thể đọc PNG: ảnh quá lớn (30000×30000 điểm ảnh)"},
      {"truncated.png", "Không thể decode PNG: "},
      {"bad-header.png", "Không thể đọc PNG: "},
  };
  for (const auto& c : cases) {
    auto reply = run({s.path(c.name)}, s.path("out.pdf"));
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.body.substr(0, c.expected_start.size()), c.expected_start) << c.name << ": " << reply.body;
  }
  EXPECT_FALSE(exists(s.path("out.pdf")));
}

TEST(ImagesToPdf, AFailureLeavesAnEarlierOutputAsItWas) {
  Scratch s;
  write_png(s.path("a.png"), grey_png(4, 4));
  write_file(s.path("c.gif"), "GIF89a");
  auto out = s.path("out.pdf");
  write_file(out, "earlier file");
  // Two good images precede the bad one, so this would catch an output that is opened or emptied
  // before the whole list has been accepted.
  auto reply = run({s.path("a.png"), s.path("a.png"), s.path("c.gif")}, out);
  EXPECT_EQ(reply.body, "Định dạng ảnh không được hỗ trợ: gif");
  EXPECT_EQ(read_whole_file(out), "earlier file");

  // Every image is taken in before the write fails.
  reply = run({s.path("a.png"), s.path("c.gif")}, s.path("no-folder/out.pdf"));
  EXPECT_EQ(reply.body, "Định dạng ảnh không được hỗ trợ: gif");
  // The same missing folder with a list that has nothing wrong in it, so the write is reached and
  // its own error is reported.
  reply = run({s.path("a.png")}, s.path("no-folder/out.pdf"));
  EXPECT_EQ(reply.body, "Không thể lưu file PDF: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zarvo::test
