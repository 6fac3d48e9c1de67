/*
 * Runs the crop_pdf command through invoke on PDFs built in a scratch folder, then reads the
 * written file back. A crop is given as fractions measured from the top left of the page as shown,
 * while the resulting /CropBox is in points measured from the bottom left of the unturned page, so
 * the expected boxes are that conversion worked out by hand. Successful crops are judged by the
 * box, the words left in view or the page texts. Refusals are judged by the exact reply text or
 * its prefix, and in places by the output file being absent.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "support/page_probes.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// The crop is passed on as raw JSON, not as four numbers, so that tests can also send wrong types
// and lengths. applyTo is text even for a single page.
Json crop_args(const std::string& in, const std::string& out, Json crop, const std::string& apply_to = "all") {
  return {{"filePath", in}, {"outputPath", out}, {"crop", std::move(crop)}, {"applyTo", apply_to}};
}

// An ASSERT ends only this helper, not the calling test, but it does keep the loop from reading an
// empty optional or past a short box.
void expect_box(const std::optional<std::vector<double>>& box, const std::vector<double>& expected) {
  ASSERT_TRUE(box.has_value()) << "no /CropBox";
  ASSERT_EQ(box->size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], expected[i], 1e-3) << "coordinate " << i;
}

struct BoxCase {
  const char* name;
  FixturePage page;
  FixtureOptions options;
  Json crop;
  std::vector<double> expected;
};

// The fractions are of the page as it is shown: its effective media box
// (wherever it is held), clipped by an existing crop box, turned by /Rotate.
TEST(CropPdf, FractionsAreOfThePageAsShown) {
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  FixtureOptions inherited_turned_left = inherited;
  // The copy keeps inherit_from_root, so in this case both the media box and the rotation come
  // from the page tree root.
  inherited_turned_left.root_rotate = 270;
  const std::vector<double> a4 = {0, 0, 595, 842};
  // This rectangle is centred, running from 0.25 to 0.75 on both axes, so a flipped or swapped
  // axis would hardly show in the result. The turned pages use the lopsided strip instead.
  const Json quarter = Json::array({0.25, 0.25, 0.5, 0.5});
  // Spans 0.1 to 0.6 across and 0.2 to 0.45 down. On a Letter page turned right, shown as 792 by
  // 612, that is 79.2 to 475.2 across and 122.4 to 275.4 down. The left side of the unturned page
  // is shown at the top, so the distance down becomes x and the distance across becomes y: {122.4,
  // 79.2, 275.4, 475.2}.
  const Json strip = {{"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.25}};

  // In the letter case y is flipped: the top edge is 792 - 0.2 * 792 = 633.6 and the bottom edge
  // is 792 - 0.7 * 792 = 237.6. An existing crop box replaces the media box as the base: 300 wide
  // from x = 100 gives 100 + 0.25 * 300 = 175 as the new left edge.
  const BoxCase cases[] = {
      {"letter",
       fixture_page("A"),
       {},
       {{"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.5}, {"extra", "ignored"}},
       {61.2, 237.6, 367.2, 633.6}},
      {"a4 as array", fixture_page("A", a4), {}, quarter, {148.75, 210.5, 446.25, 631.5}},
      {"offset box", fixture_page("A", {100, 100, 712, 892}), {}, quarter, {253, 298, 559, 694}},
      {"a4 inherited from the root", fixture_page("A", a4), inherited, quarter, {148.75, 210.5, 446.25, 631.5}},
      {"existing crop box",
       fixture_page("A", {0, 0, 612, 792}, 0, std::vector<double>{100, 200, 400, 600}),
       {},
       quarter,
       {175, 300, 325, 500}},
      {"turned right", fixture_page("A", {0, 0, 612, 792}, 90), {}, strip, {122.4, 79.2, 275.4, 475.2}},
      {"upside down", fixture_page("A", {0, 0, 612, 792}, 180), {}, strip, {244.8, 158.4, 550.8, 356.4}},
      {"turned left, inherited", fixture_page("A", a4), inherited_turned_left, strip, {327.25, 336.8, 476, 757.8}},
  };
  Scratch scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
    make_pdf(in, {c.page}, c.options);
    auto reply = invoke("crop_pdf", crop_args(in, out, c.crop));
    // Stopping here matters because the cases share one output path: after a failed call, the box
    // read below would be the one an earlier case left.
    ASSERT_TRUE(reply.ok) << reply.body;
    expect_box(pdf_crop_box(out, 1), c.expected);
  }
}

TEST(CropPdf, MediaBoxHeldByReference) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_pdf(in, {fixture_page("A", {0, 0, 595, 842})});
  modify_pdf(in, [](QPDF& pdf) {
    auto page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    // The page dictionary now holds a reference to the array instead of the array itself. The
    // numbers are unchanged, so the expected box equals that of the plain A4 case.
    page.replaceKey("/MediaBox", pdf.makeIndirectObject(page.getKey("/MediaBox")));
  });
  ASSERT_TRUE(invoke("crop_pdf", crop_args(in, out, Json::array({0.25, 0.25, 0.5, 0.5}))).ok);
  expect_box(pdf_crop_box(out, 1), {148.75, 210.5, 446.25, 631.5});
}

// What the user marked stays in view: on a page shown turned right, the text
// near the top of the unturned page appears at the right edge.
TEST(CropPdf, RotatedPageKeepsTheMarkedPartInView) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_pdf(in, {fixture_page("Keep", {0, 0, 612, 792}, 90)});
  // The marked part is the upper right quarter of the page as shown.
  ASSERT_TRUE(invoke("crop_pdf", crop_args(in, out, Json::array({0.5, 0, 0.5, 0.5}))).ok);
  auto words = page_words(out);
  ASSERT_EQ(words.size(), 1u);
  find_word(words[0], "Keep");

  // The lower left quarter is the opposite corner, so the word must now be out of view. Without
  // this half, a crop that did nothing would pass the test.
  ASSERT_TRUE(invoke("crop_pdf", crop_args(in, out, Json::array({0, 0.5, 0.5, 0.5}))).ok);
  EXPECT_TRUE(page_words(out)[0].empty());
}

TEST(CropPdf, PageSelection) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(in, 12);
  const Json rect = Json::array({0.1, 0.1, 0.8, 0.8});

  // Page numbers count from 1, and a plus sign or leading zeros are accepted. Each round crops the
  // uncropped input again, so pages 2 and 4 must come out without a box.
  for (const char* page : {"3", "+3", "003"}) {
    SCOPED_TRACE(page);
    auto reply = invoke("crop_pdf", crop_args(in, out, rect, page));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body),
              Json({{"output_path", out}, {"total_pages", 12}, {"message", "Đã crop 1/12 trang thành công!"}}));
    EXPECT_TRUE(pdf_crop_box(out, 3).has_value());
    EXPECT_FALSE(pdf_crop_box(out, 2).has_value());
    EXPECT_FALSE(pdf_crop_box(out, 4).has_value());
  }

  auto all = invoke("crop_pdf", crop_args(in, out, rect, "all"));
  ASSERT_TRUE(all.ok) << all.body;
  // For "all" the message gives the total alone, without the 1/12 form used for a single page.
  EXPECT_EQ(Json::parse(all.body)["message"], "Đã crop 12 trang thành công!");
  for (int page = 1; page <= 12; ++page) EXPECT_TRUE(pdf_crop_box(out, page).has_value()) << page;
  EXPECT_EQ(pdf_page_texts(out)[11], "Page 12");

  // Removes the output of the successful crops, so that a file found at the end can only come from
  // one of the refused calls.
  std::remove(out.c_str());
  // Neither spaces nor a minus sign are tolerated, "all" is case sensitive, and 4294967296 is
  // 2^32, one more than 32 unsigned bits can hold.
  for (const char* bad : {" 3", "3 ", "-3", "", "+", "-", "All", "4294967296", "3a"}) {
    auto reply = invoke("crop_pdf", crop_args(in, out, rect, bad));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Số trang không hợp lệ") << "applyTo \"" << bad << "\"";
  }
  // These are well-formed numbers outside 1 to 12, so they pass the parser and get the other
  // message.
  for (const char* none : {"0", "13"}) {
    auto reply = invoke("crop_pdf", crop_args(in, out, rect, none));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Không tìm thấy trang cần crop.") << "applyTo " << none;
  }
  EXPECT_FALSE(path_metadata(out).ok()) << "a refused crop wrote its output";
}

TEST(CropPdf, CropRectReaderRefusals) {
  const std::string prefix = "invalid args `crop` for command `crop_pdf`: ";
  // An array is checked for its length and an object for its fields in the order x, y, width,
  // height. The object that lacks both x and y is therefore reported for x. Unknown fields are no
  // error, as the letter case above shows.
  const std::pair<Json, std::string> cases[] = {
      {Json::array({0.1, 0.2, 0.5}), "invalid length 3, expected struct CropRect with 4 elements"},
      {Json::array({0.1, 0.2, 0.5, 0.5, 0.1}), "invalid length 5, expected fewer elements in array"},
      {{{"x", 0.1}, {"y", 0.2}, {"width", 0.5}}, "missing field `height`"},
      {{{"height", 0.1}, {"width", 0.5}}, "missing field `x`"},
      {{{"x", "0.1"}, {"y", 0.2}, {"width", 0.5}, {"height", 0.5}}, "invalid type: string \"0.1\", expected f64"},
      {Json::array({0.1, true, 0.5, 0.5}), "invalid type: boolean `true`, expected f64"},
      {"x", "invalid type: string \"x\", expected struct CropRect"},
      {nullptr, "invalid type: null, expected struct CropRect"},
      {1, "invalid type: integer `1`, expected struct CropRect"},
  };
  for (const auto& [crop, text] : cases) {
    // The file does not exist: the argument is refused before it is looked at.
    auto reply = invoke("crop_pdf", crop_args("/nonexistent/in.pdf", "/nonexistent/out.pdf", crop));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, prefix + text);
  }
  // Leaving the key out is reported differently from sending null, which counts as a value of the
  // wrong type.
  auto missing = invoke("crop_pdf", {{"filePath", "a"}, {"outputPath", "b"}, {"applyTo", "all"}});
  EXPECT_EQ(missing.body, prefix + "command crop_pdf missing required key crop");
}

TEST(CropPdf, InputFailures) {
  Scratch scratch;
  auto out = scratch.path("out.pdf");
  const Json rect = Json::array({0, 0, 1, 1});

  auto missing = invoke("crop_pdf", crop_args(scratch.path("none.pdf"), out, rect));
  EXPECT_EQ(missing.body, "File không tồn tại: " + scratch.path("none.pdf"));

  auto text_file = scratch.path("notes.txt");
  write_file(text_file, "just some words");
  // A load failure comes before a bad page selection.
  auto not_pdf = invoke("crop_pdf", crop_args(text_file, out, rect, "x"));
  EXPECT_FALSE(not_pdf.ok);
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(not_pdf.body.rfind("Không thể mở file: ", 0), 0u) << not_pdf.body;

  auto folder = invoke("crop_pdf", crop_args(scratch.root(), out, rect));
  EXPECT_EQ(folder.body, "Không thể mở file: Is a directory (os error 21)");

  auto in = scratch.path("in.pdf");
  make_numbered_pdf(in, 1);
  auto no_folder = invoke("crop_pdf", crop_args(in, scratch.path("missing/out.pdf"), rect));
  EXPECT_EQ(no_folder.body, "Không thể lưu file: No such file or directory (os error 2)");
  EXPECT_FALSE(path_metadata(out).ok());
}

TEST(CropPdf, OutputMayReplaceTheInput) {
  Scratch scratch;
  auto path = scratch.path("doc.pdf");
  make_numbered_pdf(path, 3);
  // Reading and writing the same path works only if the source is no longer needed once the result
  // is put in place.
  auto reply = invoke("crop_pdf", crop_args(path, path, Json::array({0, 0, 0.5, 0.5}), "2"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The upper left quarter of a 612 by 792 page: x from 0 to 306, and y from 792 - 396 = 396 up to
  // 792.
  expect_box(pdf_crop_box(path, 2), {0, 396, 306, 792});
  EXPECT_EQ(pdf_page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
}

}  // namespace
}  // namespace zarvo::test
