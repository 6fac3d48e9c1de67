// add_page_numbers: the script, and the in-process numbering it falls back to.
#include <gtest/gtest.h>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/stamp_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json numbering_args(const std::string& input, const std::string& output, const std::string& format,
                    const std::string& position = "bottom-center", double font_size = 12, std::uint32_t start = 1) {
  return {{"filePath", input},   {"position", position},     {"formatStr", format},
          {"fontSize", font_size}, {"startNumber", start}, {"outputPath", output}};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct TextCase {
  std::string format, position;
  std::uint32_t start;
  std::vector<std::string> expected;
};

// Runs the cases with one interpreter and checks each page's text and the reply.
void check_texts(const Settings& settings, const std::vector<TextCase>& cases, int pages) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), pages);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " at " + c.position);
    auto out = scratch.path("out.pdf");
    auto reply = invoke("add_page_numbers", numbering_args(scratch.path("in.pdf"), out, c.format, c.position, 12, c.start),
                        settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body),
              (Json{{"output_path", out},
                    {"total_pages", pages},
                    {"message", "Đã đánh số " + std::to_string(pages) + " trang thành công!"}}));
    auto texts = pdf_page_texts(out);
    ASSERT_EQ(texts.size(), c.expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_TRUE(contains(texts[i], c.expected[i])) << texts[i];
      EXPECT_TRUE(contains(texts[i], "Page " + std::to_string(i + 1))) << "the page's own text is kept";
    }
  }
}

TEST(AddPageNumbers, ScriptNumbersEveryPageFromTheFormat) {
  check_texts({}, {
      {"Trang {n}/{total}", "bottom-center", 0, {"Trang 1/3", "Trang 2/3", "Trang 3/3"}},
      {"{n}", "top-right", 5, {"5", "6", "7"}},
      {"{n}-{n}", "Top-Left", 1, {"1-1", "2-2", "3-3"}},
      {"Tờ {n} – Tổng {total}", "bottom-left", 1, {"Tờ 1 – Tổng 3", "Tờ 2 – Tổng 3", "Tờ 3 – Tổng 3"}},
  }, 3);
}

TEST(AddPageNumbers, FallbackNumbersEveryPageWhenTheScriptCannotRun) {
  Scratch scratch;
  Settings settings;
  settings.python = python_without_pikepdf(scratch);
  check_texts(settings, {
      {"Trang {n}/{total}", "top-center", 0, {"Trang 1/2", "Trang 2/2"}},
      {"Tờ {n} – Tổng {total}", "bottom-right", 1, {"Tờ 1 – Tổng 2", "Tờ 2 – Tổng 2"}},
      {"(x) \\ {n}", "top-left", 1, {"(x) \\ 1", "(x) \\ 2"}},
      {"{n}", "bottom-left", 4294967295u, {"4294967295", "0"}},
  }, 2);
}

// Page 1's content ends with a mirroring and shrinking transform, page 2 has a
// font of its own named F1 (Courier), page 3's box starts at (100, 100).
std::string tricky_pages(const Scratch& scratch) {
  auto path = scratch.path("tricky.pdf");
  make_raw_pdf(path, {
      {text_lines_content({"Mirror"}) + "1 0 0 -1 0 792 cm 0.5 0 0 0.5 0 0 cm\n"},
      {text_lines_content({"Courier text"}), {0, 0, 612, 792}, "Courier"},
      {text_lines_content({"Offset"}, 150, 800), {100, 100, 712, 892}},
  });
  return path;
}

// The number, drawn at the bottom left, must show at the bottom left of each
// visible page, upright and full size; the page's own F1 keeps its font.
void check_placement(const Settings& settings) {
  Scratch scratch;
  auto input = tricky_pages(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("add_page_numbers", numbering_args(input, out, "NUMBER {n}", "bottom-left", 20), settings);
  ASSERT_TRUE(reply.ok) << reply.body;

  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    auto image = render_page(out, page);
    // Baseline 30 pt above the bottom, from 40 pt in: about 110 x 15 px at 72 dpi.
    auto number = dark_box(image, 128, 0, image.height - 80, image.width / 2, image.height - 1);
    ASSERT_TRUE(number.has_value());
    EXPECT_NEAR(number->left, 40, 3);
    EXPECT_NEAR(number->bottom, image.height - 30, 3);
    EXPECT_GT(number->right - number->left, 90) << "drawn at full size";
    if (page == 1) {
      EXPECT_FALSE(dark_box(image, 128, 0, 0, image.width - 1, 60).has_value()) << "nothing mirrored";
    }
  }
  EXPECT_EQ(page_font(out, 2, "F1"), "Courier");
  auto texts = pdf_page_texts(out);
  EXPECT_TRUE(contains(texts[1], "Courier text"));
  EXPECT_TRUE(contains(texts[2], "NUMBER 3"));
}

TEST(AddPageNumbers, ScriptPlacesNumbersInTheVisiblePageWhateverItsContent) { check_placement({}); }

// A page turned by its /Rotate shows the number upright along its visible
// bottom edge, centred, whichever way it is turned.
TEST(AddPageNumbers, ScriptKeepsNumbersUprightOnTurnedPages) {
  Scratch scratch;
  auto input = scratch.path("turned.pdf");
  make_pdf(input, {page("", {0, 0, 612, 792}, 90), page("", {0, 0, 612, 792}, 270)});
  auto out = scratch.path("out.pdf");
  auto reply = invoke("add_page_numbers", numbering_args(input, out, "NUMBER {n}", "bottom-center", 20));
  ASSERT_TRUE(reply.ok) << reply.body;
  for (int number = 1; number <= 2; ++number) {
    SCOPED_TRACE("page " + std::to_string(number));
    auto image = render_page(out, number);
    ASSERT_GT(image.width, image.height) << "shown turned";
    auto box = dark_box(image, 128, 0, image.height - 60, image.width - 1, image.height - 1);
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->right - box->left, 3 * (box->bottom - box->top)) << "a line of text, not a column";
    EXPECT_NEAR((box->left + box->right) / 2.0, image.width / 2.0, 12);
  }
}

TEST(AddPageNumbers, FallbackPlacesNumbersInTheVisiblePageWhateverItsContent) {
  Scratch scratch;
  Settings settings;
  settings.python = python_without_pikepdf(scratch);
  check_placement(settings);
}

TEST(AddPageNumbers, FallbackLeavesSharedAndInheritedResourcesWorking) {
  Scratch scratch;
  Settings settings;
  settings.python = python_without_pikepdf(scratch);
  for (bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "inherited" : "shared");
    auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
    std::vector<RawPage> pages(3, RawPage{text_lines_content({"Own text"}), {0, 0, 612, 792}, "Courier"});
    RawPdfOptions options;
    options.shared_resources = !inherited;
    options.inherited = inherited;
    make_raw_pdf(input, pages, options);
    auto reply = invoke("add_page_numbers", numbering_args(input, out, "No. {n}"), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto texts = pdf_page_texts(out);
    for (int page = 1; page <= 3; ++page) {
      EXPECT_EQ(page_font(out, page, "F1"), "Courier");
      auto fonts = page_fonts(out, page);
      EXPECT_EQ(fonts.size(), 2u) << "its own font and one number font, none from the other pages";
      EXPECT_TRUE(contains(texts[static_cast<size_t>(page - 1)], "Own text"));
      EXPECT_TRUE(contains(texts[static_cast<size_t>(page - 1)], "No. " + std::to_string(page)));
    }
  }
}

TEST(AddPageNumbers, PassesEffectiveValuesAndReadsTheStatusLine) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  struct Case {
    double font_size;
    std::uint32_t start;
    std::string printed, font_text, start_text;
    std::uint32_t pages;
  };
  for (const auto& c : std::vector<Case>{{0, 0, "OK:3\n", "10", "1", 3},
                                         {-4, 9, "noise\nOK:OK:+12\nOK:99\n", "10", "9", 12},
                                         {12.5, 4294967295u, "OK:letters\n", "12.5", "4294967295", 0}}) {
    SCOPED_TRACE(c.printed);
    Settings settings;
    settings.python = recording_python(scratch, scratch.path("args"), c.printed);
    auto out = scratch.path("out.pdf");
    auto reply = invoke("add_page_numbers",
                        numbering_args(scratch.path("in.pdf"), out, "{n}", "top-left", c.font_size, c.start), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["total_pages"], c.pages);
    auto args = file_lines(scratch.path("args"));
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], scratch.path("in.pdf"));
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
              (std::vector<std::string>{"top-left", "{n}", c.font_text, c.start_text}));
    EXPECT_EQ(pdf_page_count(out), 1);
  }
}

TEST(AddPageNumbers, NumbersAFileInPlace) {
  Scratch scratch;
  auto path = scratch.path("doc.pdf");
  make_numbered_pdf(path, 2);
  auto reply = invoke("add_page_numbers", numbering_args(path, path, "[{n}]"));
  ASSERT_TRUE(reply.ok) << reply.body;
  auto texts = pdf_page_texts(path);
  EXPECT_TRUE(contains(texts[1], "[2]") && contains(texts[1], "Page 2"));
}

TEST(AddPageNumbers, Failures) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  write_file(scratch.path("junk.pdf"), "not a pdf");
  write_file(scratch.path("out.pdf"), "earlier output");
  Settings missing_python;
  missing_python.python = scratch.path("no-such-python");
  Settings without_modules;
  without_modules.python = python_without_pikepdf(scratch);

  auto reply = invoke("add_page_numbers", numbering_args(scratch.path("nope.pdf"), scratch.path("out.pdf"), "{n}"));
  EXPECT_EQ(reply.body, "File không tồn tại: " + scratch.path("nope.pdf"));

  reply = invoke("add_page_numbers", numbering_args(scratch.path("in.pdf"), scratch.path("out.pdf"), "{n}"),
                 missing_python);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  reply = invoke("add_page_numbers", numbering_args(scratch.path("junk.pdf"), scratch.path("out.pdf"), "{n}"),
                 without_modules);
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.body.rfind("Cần cài pikepdf + reportlab (pip3 install pikepdf reportlab). Lỗi Python: "
                             "ModuleNotFoundError: No module named 'fitz'. Lỗi velodex: Không thể mở file: ",
                             0),
            0u)
      << reply.body;
  EXPECT_EQ(read_whole_file(scratch.path("out.pdf")), "earlier output") << "a failed run leaves the output alone";

  reply = invoke("add_page_numbers", numbering_args(scratch.path("in.pdf"), scratch.root() + "/missing/out.pdf", "{n}"),
                 without_modules);
  ASSERT_FALSE(reply.ok);
  // The folder is missing, not a module: no install advice.
  EXPECT_EQ(reply.body, "Lỗi đánh số trang. Python: No such file or directory (os error 2). "
                        "velodex: Không thể lưu file: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zarvo::test
