// add_watermark: a grey, turned, see-through text over the middle of each page.
#include <gtest/gtest.h>

#include "support/pdf_fixtures.h"
#include "support/stamp_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// The defaults give an opaque, unturned mark, so a test names only the values it is about.
Json watermark_args(const std::string& input, const std::string& output, const std::string& text,
                    double font_size = 48, double opacity = 1, double rotation = 0) {
  return {{"filePath", input}, {"text", text},         {"fontSize", font_size},
          {"opacity", opacity}, {"rotation", rotation}, {"outputPath", output}};
}

TEST(AddWatermark, StampsEveryPageAndKeepsItsText) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 3);
  // The second text has letters such as Ả that WinAnsi lacks, so it must be stamped in a font and
  // encoding that cover them and still be extracted intact.
  for (const std::string text : {"CONFIDENTIAL", "BẢN NHÁP – Nội bộ"}) {
    SCOPED_TRACE(text);
    auto out = scratch.path("out.pdf");
    auto reply = invoke("add_watermark", watermark_args(scratch.path("in.pdf"), out, text, 30, 0.5, 0));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body),
              (Json{{"output_path", out}, {"total_pages", 3}, {"message", "Đã thêm watermark cho 3 trang!"}}));
    auto texts = pdf_page_texts(out);
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_NE(texts[i].find(text), std::string::npos) << texts[i];
      EXPECT_NE(texts[i].find("Page " + std::to_string(i + 1)), std::string::npos);
    }
  }
}

// The watermark is centred on the visible page whatever the page's content
// leaves behind or where its box starts, and drawn in its grey at its opacity.
TEST(AddWatermark, CentredOnTheVisiblePageInSeeThroughGrey) {
  Scratch scratch;
  auto input = scratch.path("in.pdf");
  // Page 1 ends with a flip and a half scale still in force, which would mirror and shrink a stamp
  // simply appended to it. Page 2 has its origin at (100, 100), and its text is moved by the same
  // amount, so both pages render as 612 x 792 with their text in the same place.
  make_raw_pdf(input, {
      {text_lines_content({"Mirror"}) + "1 0 0 -1 0 792 cm 0.5 0 0 0.5 0 0 cm\n"},
      {text_lines_content({"Offset"}, 150, 800), {100, 100, 712, 892}},
  });
  struct Case {
    double opacity;
    int grey;  // 255 - opacity x (255 - 0.6 x 255)
  };
  // Opacity is held between 0.05 and 1: 2 gives the same 153 as 1, and 0 gives 255 - 0.05 x 102 =
  // 249.9, about 250. For 0.3 it is 255 - 30.6 = 224.4, about 224.
  for (const auto& c : std::vector<Case>{{1, 153}, {2, 153}, {0.3, 224}, {0, 250}}) {
    SCOPED_TRACE("opacity " + std::to_string(c.opacity));
    auto out = scratch.path("out.pdf");
    auto reply = invoke("add_watermark", watermark_args(input, out, "XXXX", 60, c.opacity, 90));
    ASSERT_TRUE(reply.ok) << reply.body;
    for (int page = 1; page <= 2; ++page) {
      auto image = render_page(out, page);
      // The region is itself centred on (306, 396). Threshold 254 leaves out white paper at 255
      // but still catches the faintest mark, at about 250.
      auto mark = dark_box(image, 254, 200, 200, 412, 592);  // around the centre, away from the page's text
      ASSERT_TRUE(mark.has_value());
      // Letters rise to one side of their baseline, so with the baseline through the centre their
      // box lies beside it; hence the wide tolerance here and the narrow one along the text.
      EXPECT_NEAR((mark->left + mark->right) / 2.0, 306, 25) << "baseline through the centre";
      EXPECT_NEAR((mark->top + mark->bottom) / 2.0, 396, 6) << "centred along the turned baseline";
      EXPECT_GT(mark->bottom - mark->top, 120) << "turned by 90 degrees, full size";
      // Smoothed letter edges are lighter than the fill, so the darkest pixel is the one that
      // shows the mark's real grey.
      int darkest = 255;
      for (int y = mark->top; y <= mark->bottom; ++y)
        for (int x = mark->left; x <= mark->right; ++x) darkest = std::min<int>(darkest, image.at(x, y));
      EXPECT_NEAR(darkest, c.grey, 4);
    }
  }
}

TEST(AddWatermark, PassesEffectiveValues) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  struct Case {
    double font_size, opacity, rotation;
    std::vector<std::string> expected;
  };
  // A font size of 0 or below becomes 48 and opacity is brought into 0.05 to 1, but rotation
  // passes unchanged, even 720 or a negative angle. Whole numbers are written without decimals.
  for (const auto& c : std::vector<Case>{{0, 0, -30, {"48", "0.05", "-30"}},
                                         {-2, 2, 720, {"48", "1", "720"}},
                                         {12.5, 0.3, 45, {"12.5", "0.3", "45"}}}) {
    Settings settings;
    // The recorder copies the input to the output, so the run ends with a real PDF and succeeds
    // though nothing is stamped. The plus sign in the reported count must be accepted too.
    settings.python = recording_python(scratch, scratch.path("args"), "OK:+1\n");
    auto reply = invoke("add_watermark",
                        watermark_args(scratch.path("in.pdf"), scratch.path("out.pdf"), "  ", c.font_size, c.opacity,
                                       c.rotation),
                        settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto args = file_lines(scratch.path("args"));
    // Input, output and text come first, then font size, opacity and rotation, which the
    // comparison below takes from index 3 on.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[2], "  ") << "a text of blanks is a watermark too";
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()), c.expected);
  }
}

TEST(AddWatermark, Failures) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  write_file(scratch.path("junk.pdf"), "not a pdf");
  auto out = scratch.path("out.pdf");
  // Put in place before the first failing run and compared after the last, so a run that touches
  // the output at any point is noticed.
  write_file(out, "earlier output");

  auto reply = invoke("add_watermark", watermark_args(scratch.path("nope.pdf"), out, "X"));
  EXPECT_EQ(reply.body, "File không tồn tại: " + scratch.path("nope.pdf"));
  reply = invoke("add_watermark", watermark_args(scratch.path("in.pdf"), out, ""));
  EXPECT_EQ(reply.body, "Chưa nhập nội dung watermark.");

  Settings missing_python;
  missing_python.python = scratch.path("no-such-python");
  reply = invoke("add_watermark", watermark_args(scratch.path("in.pdf"), out, "X"), missing_python);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  reply = invoke("add_watermark", watermark_args(scratch.path("junk.pdf"), out, "X"));
  ASSERT_FALSE(reply.ok);
  // Only the start is compared, since the rest of the message is the PDF library's own wording.
  EXPECT_EQ(reply.body.rfind("Lỗi thêm watermark: FileDataError: ", 0), 0u) << reply.body;

  // A script that claims success without writing a PDF has not succeeded.
  Settings liar;
  liar.python = recording_python(scratch, scratch.path("args"), "OK:1\n", false);
  reply = invoke("add_watermark", watermark_args(scratch.path("in.pdf"), out, "X"), liar);
  EXPECT_EQ(reply.body, "Lỗi thêm watermark: Script báo thành công nhưng không ghi ra file PDF.");

  EXPECT_EQ(read_whole_file(out), "earlier output") << "failed runs leave the output alone";
}

}  // namespace
}  // namespace zarvo::test
