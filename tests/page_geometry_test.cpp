// Every tool that places marks on a page, on one real page set up as the
// kinds of page readers show differently: turned by /Rotate, cropped by a
// smaller CropBox, with a MediaBox that starts below zero. Each saved page
// is drawn as a reader shows it (pdftoppm -cropbox) and the mark found by
// what changed against the page drawn before: it must sit where it sits on
// the plain page, measured from the shown page's edges, at the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "lib/process.h"
#include "support/page_probes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

const std::string kRealPage = "/usr/share/doc/texlive-doc/latex/base/usrguide.pdf";

struct PageKind {
  std::string name;
  int rotate;
  std::optional<std::vector<double>> media_box, crop_box;
};

// Page 1 of the set is the plain page every other one is compared with.
const std::vector<PageKind>& page_kinds() {
  static const std::vector<PageKind> kinds = {
      {"plain", 0, {}, {}},
      {"turned 90", 90, {}, {}},
      {"turned 180", 180, {}, {}},
      {"turned 270", 270, {}, {}},
      {"crop box inside the media box", 0, {}, std::vector<double>{90, 140, 500, 700}},
      {"media box from -34 -34", 0, std::vector<double>{-34, -34, 578, 758}, {}},
      {"turned 90, cropped, media box below zero", 90, std::vector<double>{-34, -34, 578, 758},
       std::vector<double>{0, 20, 500, 700}},
  };
  return kinds;
}

QPDFObjectHandle box_array(const std::vector<double>& box) {
  auto array = QPDFObjectHandle::newArray();
  for (double v : box) array.appendItem(QPDFObjectHandle::newReal(v, 2));
  return array;
}

// One page of the pdfTeX manual, once for each kind of page.
void make_geometry_set(const std::string& path) {
  ASSERT_TRUE(std::filesystem::exists(kRealPage)) << "texlive-latex-base-doc is not installed (scripts/setup.sh)";
  ProcessSpec copy;
  copy.program = "qpdf";
  copy.args = {"--empty", "--pages", kRealPage, "2,2,2,2,2,2,2", "--", path};
  auto run = run_process(copy);
  ASSERT_TRUE(static_cast<bool>(run)) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->err;
  modify_pdf(path, [](QPDF& pdf) {
    auto pages = pdf.getAllPages();
    for (size_t i = 0; i < page_kinds().size(); ++i) {
      const auto& kind = page_kinds()[i];
      if (kind.rotate) pages[i].replaceKey("/Rotate", QPDFObjectHandle::newInteger(kind.rotate));
      if (kind.media_box) pages[i].replaceKey("/MediaBox", box_array(*kind.media_box));
      if (kind.crop_box) pages[i].replaceKey("/CropBox", box_array(*kind.crop_box));
    }
  });
}

// Where a mark shows on a page, in points of the page as shown.
struct Mark {
  double width, height;  // of the page
  int left, top, right, bottom;
  double left_margin() const { return left; }
  double right_margin() const { return width - 1 - right; }
  double top_margin() const { return top; }
  double bottom_margin() const { return height - 1 - bottom; }
  double centre_offset() const { return (left + right) / 2.0 - width / 2; }
  int ink_width() const { return right - left; }
  int ink_height() const { return bottom - top; }
};

class GeometrySet {
 public:
  GeometrySet() {
    make_geometry_set(input_);
    for (size_t page = 1; page <= page_kinds().size(); ++page) before_.push_back(render_page(input_, int(page)));
  }
  const std::string& input() const { return input_; }
  std::string output() const { return scratch_.path("out.pdf"); }
  const Scratch& scratch() const { return scratch_; }

  // What changed on a page of the output against the same page before.
  Mark mark(const std::string& output, int page) const {
    const Raster& before = before_[size_t(page - 1)];
    Raster after = render_page(output, page);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    Mark m{double(after.width), double(after.height), after.width, after.height, -1, -1};
    for (int y = 0; y < std::min(after.height, before.height); ++y)
      for (int x = 0; x < std::min(after.width, before.width); ++x) {
        const auto *a = after.at(x, y), *b = before.at(x, y);
        int change = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
        if (change <= 60) continue;
        m.left = std::min(m.left, x), m.right = std::max(m.right, x);
        m.top = std::min(m.top, y), m.bottom = std::max(m.bottom, y);
      }
    EXPECT_GE(m.right, 0) << "no mark on page " << page;
    return m;
  }

 private:
  Scratch scratch_;
  std::string input_ = scratch_.path("geometry.pdf");
  std::vector<Raster> before_;
};

constexpr double kPixel = 2;  // rounding of the drawing, either way

void expect_same_size(const Mark& mark, const Mark& plain) {
  EXPECT_NEAR(mark.ink_width(), plain.ink_width(), kPixel) << "drawn at the same size in points";
  EXPECT_NEAR(mark.ink_height(), plain.ink_height(), kPixel) << "drawn at the same size in points";
}

Json numbering_args(const std::string& input, const std::string& output, const std::string& position) {
  return {{"filePath", input},  {"position", position}, {"formatStr", "MARK 12"},
          {"fontSize", 20},     {"startNumber", 1},     {"outputPath", output}};
}

// The six positions keep their margins from the shown page's edges on every
// kind of page; on the plain page the text starts 40 pt in and its baseline
// lies 30 pt inside the top or bottom edge.
void check_numbers(const Settings& settings) {
  GeometrySet set;
  for (std::string position : {"bottom-left", "bottom-center", "bottom-right", "top-left", "top-center", "top-right"}) {
    SCOPED_TRACE(position);
    auto reply = invoke("add_page_numbers", numbering_args(set.input(), set.output(), position), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    const bool top = position.rfind("top", 0) == 0;
    const auto horizontal = position.substr(position.find('-') + 1);
    Mark plain = set.mark(set.output(), 1);
    if (horizontal == "left") {
      EXPECT_NEAR(plain.left_margin(), 40, 3);
    }
    if (top) {
      EXPECT_NEAR(plain.bottom, 30, kPixel);  // the baseline ("MARK 12" has no descender)
    }
    if (!top) {
      EXPECT_NEAR(plain.bottom_margin(), 30, kPixel);
    }
    for (size_t page = 2; page <= page_kinds().size(); ++page) {
      SCOPED_TRACE(page_kinds()[page - 1].name);
      Mark mark = set.mark(set.output(), int(page));
      expect_same_size(mark, plain);
      if (horizontal == "left") {
        EXPECT_NEAR(mark.left_margin(), plain.left_margin(), kPixel);
      }
      if (horizontal == "right") {
        EXPECT_NEAR(mark.right_margin(), plain.right_margin(), kPixel);
      }
      if (horizontal == "center") {
        EXPECT_NEAR(mark.centre_offset(), plain.centre_offset(), kPixel);
      }
      if (top) {
        EXPECT_NEAR(mark.top_margin(), plain.top_margin(), kPixel);
      }
      if (!top) {
        EXPECT_NEAR(mark.bottom_margin(), plain.bottom_margin(), kPixel);
      }
    }
  }
}

TEST(PageGeometry, ScriptNumbersEveryKindOfPageAtTheSameMargins) { check_numbers({}); }

TEST(PageGeometry, InProcessNumbersEveryKindOfPageAtTheSameMargins) {
  Scratch scratch;
  Settings settings;
  settings.python = python_without_pikepdf(scratch);
  check_numbers(settings);
}

TEST(PageGeometry, WatermarkStaysCentredAndUpright) {
  GeometrySet set;
  auto reply = invoke("add_watermark", {{"filePath", set.input()},
                                        {"text", "WATERMARK"},
                                        {"fontSize", 48},
                                        {"opacity", 1},
                                        {"rotation", 0},
                                        {"outputPath", set.output()}});
  ASSERT_TRUE(reply.ok) << reply.body;
  Mark plain = set.mark(set.output(), 1);
  EXPECT_GT(plain.ink_width(), 4 * plain.ink_height()) << "a level line of text";
  for (size_t page = 1; page <= page_kinds().size(); ++page) {
    SCOPED_TRACE(page_kinds()[page - 1].name);
    Mark mark = set.mark(set.output(), int(page));
    expect_same_size(mark, plain);
    EXPECT_NEAR(mark.centre_offset(), 0, kPixel);
    // The baseline runs through the middle: the capitals stand above it.
    EXPECT_NEAR(mark.bottom, mark.height / 2, kPixel);
  }
}

// The name's baseline starts where the preview put it, as fractions of the
// shown page from its top-left corner, in every style and both directions:
// the ink keeps the same offset from that point as on the plain page
// (within 0.5 % of the page), and the name its size.
TEST(PageGeometry, SignatureLandsWhereThePreviewPutIt) {
  GeometrySet set;
  const std::string name = "Nguyễn Thị Hồng";
  struct Placement {
    double x, y;
  };
  // Both keep the name inside the narrowest page (the cropped one).
  const std::vector<Placement> placements = {{0.2, 0.3}, {0.05, 0.85}};
  auto sign = [&](int page, int style, Placement at) {
    Json options = {{"signer_name", name}, {"font_style", style}, {"color", "blue"}, {"font_size", 36},
                    {"page", page},       {"x_percent", at.x},   {"y_percent", at.y}};
    auto out = set.scratch().path("signed.pdf");
    auto reply = invoke("sign_pdf", {{"filePath", set.input()}, {"outputPath", out}, {"options", options}});
    EXPECT_TRUE(reply.ok) << reply.body;
    return set.mark(out, page);
  };
  std::map<std::pair<int, size_t>, Mark> plain;
  for (int style = 0; style < 4; ++style)
    for (size_t p = 0; p < placements.size(); ++p) {
      Mark mark = sign(1, style, placements[p]);
      plain.emplace(std::pair{style, p}, mark);
      // On the plain page the name starts at the point itself.
      EXPECT_NEAR(mark.left, placements[p].x * mark.width, 0.01 * mark.width);
    }
  for (size_t page = 2; page <= page_kinds().size(); ++page)
    for (size_t p = 0; p < placements.size(); ++p) {
      const int style = int(page % 4);
      SCOPED_TRACE(page_kinds()[page - 1].name + ", style " + std::to_string(style));
      const Placement at = placements[p];
      Mark mark = sign(int(page), style, at);
      const Mark& reference = plain.at({style, p});
      EXPECT_NEAR(mark.left - at.x * mark.width, reference.left - at.x * reference.width, 0.005 * mark.width);
      EXPECT_NEAR(mark.bottom - at.y * mark.height, reference.bottom - at.y * reference.height, 0.005 * mark.height);
      EXPECT_NEAR(mark.ink_width(), reference.ink_width(), 0.005 * mark.width);
      EXPECT_NEAR(mark.ink_height(), reference.ink_height(), 0.005 * mark.height);
    }
}

// The editor's text box lands where its image of the shown page put it.
TEST(PageGeometry, EditorNotesLandWhereTheEditorShowedThem) {
  GeometrySet set;
  Json notes = Json::array();
  std::vector<Mark> shown;
  for (size_t page = 1; page <= page_kinds().size(); ++page) {
    auto image = render_page(set.input(), int(page));
    // An editor image 1.5 times the shown page, the box a fifth in and a third down.
    double w = image.width * 1.5, h = image.height * 1.5;
    notes.push_back({{"id", "n" + std::to_string(page)}, {"type", "text"}, {"page", page - 1},
                     {"x", w / 5}, {"y", h / 3}, {"text", "NOTE"}, {"fontSize", 30},
                     {"color", "#ff0000"}, {"fontFamily", "Helvetica"}, {"bold", false},
                     {"italic", false}, {"underline", false}, {"renderWidth", w}, {"renderHeight", h}});
  }
  auto reply = invoke("apply_pdf_edits", {{"filePath", set.input()},
                                          {"outputPath", set.output()},
                                          {"annotationsJson", to_json_text(notes)}});
  ASSERT_TRUE(reply.ok) << reply.body;
  Mark plain = set.mark(set.output(), 1);
  for (size_t page = 1; page <= page_kinds().size(); ++page) {
    SCOPED_TRACE(page_kinds()[page - 1].name);
    Mark mark = set.mark(set.output(), int(page));
    expect_same_size(mark, plain);
    EXPECT_NEAR(mark.left, mark.width / 5, 0.002 * mark.width + kPixel);
    // Capitals 20 pt (30 px of the image) high below the box's top.
    EXPECT_NEAR(mark.bottom, mark.height / 3 + 20, 0.002 * mark.height + kPixel);
  }
}

}  // namespace
}  // namespace zarvo::test
