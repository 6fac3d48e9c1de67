// sign_pdf: the signer's name typed onto one page.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "lib/process.h"
#include "support/pdf_fixtures.h"
#include "support/stamp_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// Gives the options in object form; a test names the leading arguments it cares about and leaves
// the rest at their defaults. font_style is a plain int so that values outside a byte, such as 256
// and -1, can be sent. page is unsigned, so a negative page has to be written as an array by hand.
Json options(const std::string& name, int font_style = 1, const std::string& color = "black", double font_size = 24,
             std::uint32_t page = 1, double x = 0.1, double y = 0.5) {
  return {{"signer_name", name}, {"font_style", font_style}, {"color", color}, {"font_size", font_size},
          {"page", page},        {"x_percent", x},           {"y_percent", y}};
}

Json sign_args(const std::string& input, const std::string& output, const Json& opts) {
  return {{"filePath", input}, {"outputPath", output}, {"options", opts}};
}

TEST(SignPdf, WritesTheNameOnTheChosenPageOnly) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 10);
  // All rounds write the same out.pdf, so the second and third names also show that an existing
  // output is replaced.
  for (const std::string name : {"John Smith", "Nguyễn Văn A", "Trần Thị Bích Ngọc"}) {
    SCOPED_TRACE(name);
    auto out = scratch.path("out.pdf");
    auto reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, options(name, 2, "blue", 0, 3)));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body),
              (Json{{"output_path", out}, {"total_pages", 10}, {"message", "Đã ký thành công! (10 trang)"}}));
    auto texts = pdf_page_texts(out);
    ASSERT_EQ(texts.size(), 10u);
    // The index counts from 0, so i == 2 is page 3. Comparing two booleans checks in one line that
    // the name is there and that the other nine pages lack it.
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(texts[i].find(name) != std::string::npos, i == 2) << texts[i];
  }
}

// x 0, y 1 puts the start of the baseline on the lower-left corner of the
// visible page, whatever its box or the state its content leaves behind.
TEST(SignPdf, PositionCountsFromTheTopLeftOfTheVisiblePage) {
  Scratch scratch;
  auto input = scratch.path("in.pdf");
  // Page 1's content ends with the y axis flipped and the scale halved, and never restores them: a
  // name drawn under that state would come out mirrored and half as large. Page 2's box starts at
  // (100, 100) but is still 712 - 100 = 612 by 892 - 100 = 792, so both pages share the
  // expectations below.
  make_raw_pdf(input, {
      {text_lines_content({"Mirror"}) + "1 0 0 -1 0 792 cm 0.5 0 0 0.5 0 0 cm\n"},
      {text_lines_content({"Offset"}, 150, 800), {100, 100, 712, 892}},
  });
  for (std::uint32_t page : {1u, 2u}) {
    SCOPED_TRACE("page " + std::to_string(page));
    auto out = scratch.path("out.pdf");
    auto reply = invoke("sign_pdf", sign_args(input, out, options("Signed Here", 3, "red", 30, page, 0.25, 0.75)));
    ASSERT_TRUE(reply.ok) << reply.body;
    auto image = render_page(out, static_cast<int>(page));
    auto mark = dark_box(image, 200, 0, 300, image.width - 1, image.height - 1);
    ASSERT_TRUE(mark.has_value());
    // Points are compared directly with pixels, so the test counts on one pixel per point. The
    // left edge is expected near 0.25 * 612 = 153 and the baseline near 0.75 * 792 = 594, counted
    // from the top.
    EXPECT_NEAR(mark->left, 0.25 * 612, 6);
    EXPECT_NEAR(mark->bottom, 0.75 * 792, 10);  // baseline, with the descent below it
    // Style 3 is a Courier face, whose characters are 0.6 of the size wide: 11 characters at size
    // 30 take 11 * 18 = 198. At the half scale left by page 1 they would take 99, which fails
    // here.
    EXPECT_GT(mark->right - mark->left, 150) << "full size";
  }
}

// The faces embedded in a file, by their names without the subset prefix.
std::vector<std::string> embedded_faces(const std::string& path) {
  auto run = run_tool("pdffonts", {path});
  std::vector<std::string> faces;
  std::istringstream lines(run.out);
  std::string line;
  // Reads past the column titles and the rule under them. The reading happens in the condition, so
  // the loop also ends if the output is shorter than that.
  for (int header = 0; header < 2 && std::getline(lines, line); ++header) {
  }
  while (std::getline(lines, line)) {
    std::string name = line.substr(0, line.find(' '));
    // A subset is listed with a tag before its name: ABCDEF+FreeSerif gives FreeSerif. A face
    // listed without a tag is passed over, so a standard face used by the page's own text does not
    // count.
    if (auto plus = name.find('+'); plus != std::string::npos && line.find(" yes ") != std::string::npos)
      faces.push_back(name.substr(plus + 1));
  }
  return faces;
}

// The letters of a text that an installed face has no glyph for.
std::string letters_missing(const std::string& face_file, const std::string& text) {
  // With -c the script's own arguments start at argv[1], so the face file is argv[1] and the text
  // argv[2]. Spaces are left out, as they need no visible glyph.
  auto run = run_tool(ZARVO_PYTHON, {"-c",
                                        "import sys, fitz\n"
                                        "font = fitz.Font(fontfile=sys.argv[1])\n"
                                        "print('MISSING:' + ''.join(c for c in sys.argv[2] "
                                        "if not c.isspace() and not font.has_glyph(ord(c))))\n",
                                        face_file, text});
  auto at = run.out.find("MISSING:");
  // Without the marker the script did not get as far as its answer. Throwing keeps that from being
  // read as "no letters missing".
  if (at == std::string::npos) throw std::runtime_error("glyph check failed: " + run.err);
  // Takes what lies between the marker, 8 characters long, and the end of its line. For
  // "MISSING:ẞ" at position 0 the newline is at 11, which leaves 11 - 0 - 8 = 3 bytes, the UTF-8
  // form of that one letter.
  return run.out.substr(at + 8, run.out.find('\n', at) - at - 8);
}

// A name the standard faces cannot show is written in a face of the style
// that has a real glyph for every letter: Courier's Unicode twin lacks
// Vietnamese letters, and the usual Mono face lacks the capital sharp s.
TEST(SignPdf, EveryStyleWritesEveryLetterWithARealGlyph) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  for (const std::string name : {"Nguyễn Thị Hồng", "GROẞE Đặng"})
    for (int style = 0; style < 4; ++style) {
      SCOPED_TRACE(name + ", style " + std::to_string(style));
      auto out = scratch.path("out.pdf");
      auto reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, options(name, style)));
      ASSERT_TRUE(reply.ok) << reply.body;
      // Extracted text can be right even where a letter is drawn as an empty box, so the embedded
      // face is looked up and checked for glyphs as well.
      EXPECT_NE(pdf_page_texts(out)[0].find(name), std::string::npos);
      auto faces = embedded_faces(out);
      ASSERT_EQ(faces.size(), 1u) << "one embedded face for the name";
      std::string file;
      // The embedded name has to equal the file name of an installed face, as in
      // freefont/FreeSerif.ttf; otherwise the file stays empty and the test stops.
      for (const char* folder : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/freefont/"})
        if (std::filesystem::exists(folder + faces[0] + ".ttf")) file = folder + faces[0] + ".ttf";
      ASSERT_FALSE(file.empty()) << faces[0];
      EXPECT_EQ(letters_missing(file, name), "") << faces[0];
    }
}

TEST(SignPdf, PassesTheChosenFontColourAndPosition) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 2);
  struct Case {
    Json opts;
    std::vector<std::string> expected;  // name, font, size, red, green, blue, page, x, y
  };
  // A size of 0 or less becomes 36. Colour names are matched exactly, so "Red" and "" fall back to
  // black, and styles 0 and 255 both give Courier-Oblique. The name keeps its outer spaces, and
  // page 7 of a two-page file or a position outside 0 to 1 is handed on unchanged, leaving the
  // script to judge it.
  for (const auto& c : std::vector<Case>{
           {options(" A ", 1, "red", 0, 2, 0, 1), {" A ", "Helvetica-Oblique", "36", "0.8", "0.1", "0.1", "2", "0", "1"}},
           {options("B", 2, "green", -3, 1, 0.5, 0.25), {"B", "Times-Italic", "36", "0.1", "0.5", "0.1", "1", "0.5", "0.25"}},
           {options("C", 3, "blue", 12.5, 7, -0.5, 1.5), {"C", "Courier-BoldOblique", "12.5", "0.1", "0.1", "0.8", "7", "-0.5", "1.5"}},
           {options("D", 0, "Red", 1000, 1, 0.1, 0.2), {"D", "Courier-Oblique", "1000", "0", "0", "0", "1", "0.1", "0.2"}},
           {options("E", 255, "", 8, 1, 0.1, 0.2), {"E", "Courier-Oblique", "8", "0", "0", "0", "1", "0.1", "0.2"}},
       }) {
    SCOPED_TRACE(c.expected[0]);
    Settings settings;
    settings.python = recording_python(scratch, scratch.path("args"), "OK:2\n");
    auto reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), scratch.path("out.pdf"), c.opts), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto args = file_lines(scratch.path("args"));
    ASSERT_EQ(args.size(), 11u);
    // The first two arguments are skipped; the remaining nine are the ones listed in Case.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()), c.expected);
  }
}

TEST(SignPdf, ReadsOptionsAsObjectOrArray) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  Settings settings;
  settings.python = recording_python(scratch, scratch.path("args"), "OK:1\n");
  auto out = scratch.path("out.pdf");
  Json object = options("Ann", 2, "green", 20, 1, 0.5, 0.5);
  object["extra"] = "ignored";
  // The array form carries the same seven values by position: name, style, colour, size, page, x,
  // y. Both forms must reach the script as the same arguments, and the unknown key "extra" must
  // not matter.
  for (const Json& opts : {object, Json::array({"Ann", 2, "green", 20, 1, 0.5, 0.5})}) {
    auto reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, opts), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto args = file_lines(scratch.path("args"));
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
              (std::vector<std::string>{"Ann", "Times-Italic", "20", "0.1", "0.5", "0.1", "1", "0.5", "0.5"}));
  }

  const std::string prefix = "invalid args `options` for command `sign_pdf`: ";
  Json missing = options("Ann");
  missing.erase("page");
  missing.erase("x_percent");
  Json two_wrong = options("Ann");
  two_wrong["y_percent"] = "far";
  two_wrong["color"] = 5;
  // A value of the wrong type is reported ahead of a missing field: page is absent here, yet the
  // expected error is about x_percent.
  Json wrong_and_missing = options("Ann");
  wrong_and_missing.erase("page");
  wrong_and_missing["x_percent"] = true;
  struct Case {
    Json opts;
    std::string error;
  };
  // Array elements are read in order, and the length matters only once an element is lacking or
  // left over. So ["Ann", "1", "red"] fails on its second element, while ["Ann", 1, "red"] fails
  // on length 3.
  for (const auto& c : std::vector<Case>{
           {missing, "missing field `page`"},
           {two_wrong, "invalid type: integer `5`, expected a string"},
           {wrong_and_missing, "invalid type: boolean `true`, expected f64"},
           {options("Ann", 256), "invalid value: integer `256`, expected u8"},
           {options("Ann", -1), "invalid value: integer `-1`, expected u8"},
           {options("Ann", 1, "red", 24, 0) /* fine */, ""},
           {Json::array({"Ann", 1, "red", 24, -2, 0.5, 0.5}), "invalid value: integer `-2`, expected u32"},
           {Json("Ann"), "invalid type: string \"Ann\", expected struct SignatureOptions"},
           {Json::array({"Ann", 1, "red"}), "invalid length 3, expected struct SignatureOptions with 7 elements"},
           {Json::array({"Ann", 1, "red", 24, 1, 0.5, 0.5, 9}), "invalid length 8, expected fewer elements in array"},
           {Json::array({"Ann", "1", "red"}), "invalid type: string \"1\", expected u8"},
       }) {
    SCOPED_TRACE(c.opts.dump());
    auto reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, c.opts), settings);
    if (c.error.empty()) {
      EXPECT_TRUE(reply.ok) << reply.body;
    } else {
      EXPECT_EQ(reply.body, prefix + c.error);
    }
  }
}

TEST(SignPdf, Failures) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 5);
  write_file(scratch.path("junk.pdf"), "not a pdf");
  auto out = scratch.path("out.pdf");

  auto reply = invoke("sign_pdf", sign_args(scratch.path("nope.pdf"), out, options("A")));
  EXPECT_EQ(reply.body, "File không tồn tại: " + scratch.path("nope.pdf"));
  // The last entry holds an ideographic space and a no-break space, so the blank check has to know
  // more than ASCII white space.
  for (const std::string blank : {"", "   ", "\t\n", "\u3000 \u00A0"}) {
    reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, options(blank)));
    EXPECT_EQ(reply.body, "Chưa nhập tên chữ ký.");
  }
  Settings missing_python;
  missing_python.python = scratch.path("no-such-python");
  reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, options("A")), missing_python);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  // These are the nearest pages outside 1-5 on either side.
  for (std::uint32_t page : {0u, 6u}) {
    reply = invoke("sign_pdf", sign_args(scratch.path("in.pdf"), out, options("A", 1, "red", 24, page)));
    EXPECT_EQ(reply.body, "Page " + std::to_string(page) + " out of range (1-5)");
  }
  // This has to come before the line that writes "earlier output", since the calls so far are the
  // ones that must not create the file.
  EXPECT_FALSE(path_metadata(out).ok()) << "nothing written for a refused page";

  write_file(out, "earlier output");
  reply = invoke("sign_pdf", sign_args(scratch.path("junk.pdf"), out, options("A")));
  // rfind with position 0 tests for a prefix; the rest of the message is the PDF library's own
  // wording.
  EXPECT_EQ(reply.body.rfind("Lỗi ký PDF: FileDataError: ", 0), 0u) << reply.body;
  EXPECT_EQ(read_whole_file(out), "earlier output");
}

}  // namespace
}  // namespace zarvo::test
