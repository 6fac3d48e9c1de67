/*
 * Runs the apply_pdf_edits command on small PDFs and checks where its text notes and strokes end
 * up. Annotations are placed in pixels of a rendered page image, counted from the top left, and
 * each carries the size of that image so that the command can scale it to the page. The tests
 * convert the same positions to points themselves and compare them with the words or pixels found
 * in the output. Further tests cover what must survive an edit, which odd annotations are
 * tolerated, and which failures must leave an existing output file as it was.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>

#include "support/page_probes.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// The annotations travel as a string of JSON inside the JSON arguments, so they are parsed a
// second time by the command. That is why a test can put broken text in their place and still send
// valid arguments.
Json edit_args(const std::string& in, const std::string& out, const Json& annotations) {
  return {{"filePath", in}, {"outputPath", out}, {"annotationsJson", to_json_text(annotations)}};
}

// Here the page counts from 0, unlike the 1-based page numbers given to the probes such as
// render_page. Position and font size are in pixels of an image render_w by render_h; with 612 by
// 792 on a Letter page, one pixel is one point.
Json text_note(int page, double x, double y, const std::string& text, double font_size, double render_w,
               double render_h) {
  return {{"id", "text_1"},
          {"type", "text"},
          {"page", page},
          {"x", x},
          {"y", y},
          {"text", text},
          {"fontSize", font_size},
          {"color", "#000000"},
          {"fontFamily", "Helvetica"},
          {"bold", false},
          {"italic", false},
          {"underline", false},
          {"renderWidth", render_w},
          {"renderHeight", render_h}};
}

// Where the editor showed a text box, in points of the page as shown: the
// word must start at the box's left edge and sit inside the first line's
// height below the box's top (its baseline one font size down).
void expect_text_box(const WordBox* word, double x, double top, double size) {
  // Guards the dereferences below: with no word found, the helper ends here and the test is marked
  // as failed.
  ASSERT_NE(word, nullptr);
  EXPECT_NEAR(word->x_min, x, 1.0);
  // The height is checked as a band, not as an exact place. For a top of 200 and a size of 20, the
  // word must lie between 199.5 and 226.
  EXPECT_GE(word->y_min, top - 0.5);
  EXPECT_LE(word->y_max, top + 1.3 * size);
}

struct Shown {
  const char* name;
  FixturePage page;
  // Both crop box and rotation are already applied: a Letter page turned right is 792 by 612 here.
  // The wanted positions are computed from these figures.
  double width, height;  // of the page as shown
};

// Runs one note per page, placed as the editor's 800-pixel-wide image of
// each page showed it, and checks that each lands there on its own page.
void expect_notes_land(const std::vector<Shown>& pages, const FixtureOptions& options = {}) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  std::vector<FixturePage> fixture;
  Json notes = Json::array();
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    fixture.push_back(pages[i].page);
    // The image height is a whole number of pixels, so the two scales can differ slightly. For
    // Letter, 800 * 792 / 612 = 1035.29 becomes 1035.
    const double render_w = 800, render_h = std::round(800 * pages[i].height / pages[i].width);
    // The page index is part of the text, so a note found on a page can be told from the notes
    // meant for other pages.
    notes.push_back(text_note(i, 120, 200, "Note" + std::to_string(i), 20, render_w, render_h));
  }
  make_pdf(in, fixture, options);
  auto reply = invoke("apply_pdf_edits", edit_args(in, out, notes));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), Json({{"output_path", out},
                                           {"total_pages", count},
                                           {"message", "Đã lưu PDF (" + std::to_string(count) + " trang)!"}}));

  auto words = page_words(out);
  ASSERT_EQ(words.size(), pages.size());
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(pages[i].name);
    // One scale serves both directions. On a page 612 points wide it is 0.765, which puts the note
    // at x = 91.8 and top = 153 with a size of 15.3.
    const double scale = pages[i].width / 800;
    expect_text_box(find_word(words[i], "Note" + std::to_string(i)), 120 * scale, 200 * scale, 20 * scale);
    int notes_here = 0;
    // The comparison adds 1 for each word that starts with "Note". A total of 2 would mean that
    // another page's note had landed here as well.
    for (const auto& word : words[i]) notes_here += word.text.rfind("Note", 0) == 0;
    EXPECT_EQ(notes_here, 1) << "an annotation landed on the wrong page";
  }
}

// Each text must land where the page image showed it, whatever the page's
// boxes and rotation, and wherever in the page tree they are held.
TEST(ApplyPdfEdits, TextLandsWhereTheEditorShowedIt) {
  // These pages share one document, so a mix-up between pages would show too. On the crop box page
  // the scale is 400 / 800 = 0.5, and the note is expected 60 points from the left and 100 from
  // the top of the crop box, not of the media box.
  expect_notes_land({
      {"letter", fixture_page("Base"), 612, 792},
      {"offset media box", fixture_page("Base", {100, 100, 712, 892}), 612, 792},
      {"crop box", fixture_page("Base", {0, 0, 612, 792}, 0, std::vector<double>{50, 100, 450, 700}), 400, 600},
      {"turned right", fixture_page("Base", {0, 0, 612, 792}, 90), 792, 612},
      {"turned left", fixture_page("Base", {0, 0, 595, 842}, 270), 842, 595},
  });
  // The options apply to the whole file, so the inherited case needs a document of its own.
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 90;
  expect_notes_land({{"A4 turned right, both inherited", fixture_page("Base", {0, 0, 595, 842}), 842, 595}},
                    inherited);
}

// A page with its own /F1 (Times) whose content leaves a transform in effect:
// the page keeps its font and content, and the note is neither moved nor
// scaled by the transform.
TEST(ApplyPdfEdits, PageKeepsItsOwnFontsAndContent) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_pdf(in, {fixture_page("Original")});
  // The cm operator is not enclosed in q and Q, so it still applies at the end of this stream.
  // Content simply appended after it would be halved and shifted: x = 300 would land at 0.5 * 300
  // + 200 = 350, and a 16 point note would shrink to 8.
  const std::string own_content = "BT /F1 24 Tf 50 700 Td (Original) Tj ET\n0.5 0 0 0.5 200 100 cm\n";
  modify_pdf(in, [&](QPDF& pdf) {
    auto page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    auto times =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"));
    // The page gets a font dictionary of its own in which the name /F1 is taken. A note font added
    // under that same name would change the look of the page's existing text.
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", times);
    page.replaceKey("/Contents", pdf.newStream(own_content));
  });

  auto reply =
      invoke("apply_pdf_edits", edit_args(in, out, Json::array({text_note(0, 300, 400, "Added", 16, 612, 792)})));
  ASSERT_TRUE(reply.ok) << reply.body;

  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(out.c_str());
  auto page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
  EXPECT_EQ(page.getKey("/Resources").getKey("/Font").getKey("/F1").getKey("/BaseFont").getName(), "/Times-Roman");
  // The original stream must still be there byte for byte as one of the page's streams, so
  // whatever the edit adds has to go into other streams.
  auto streams = page_content_streams(out, 1);
  EXPECT_NE(std::find(streams.begin(), streams.end(), own_content), streams.end())
      << "the page's own content stream changed";

  auto words = page_words(out)[0];
  expect_text_box(find_word(words, "Added"), 300, 400, 16);
  find_word(words, "Original");
}

// Long freehand strokes make the list far larger than one command-line
// argument may be.
TEST(ApplyPdfEdits, LargeAnnotationListOfStrokesAndText) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(in, 2);
  // Page 1 is the second page here, since annotations count from 0. The same page is page 2 for
  // render_page below.
  Json stroke = {{"type", "drawing"}, {"page", 1},          {"color", "#ff0000"},
                 {"lineWidth", 8},    {"renderWidth", 612}, {"renderHeight", 792}};
  Json points = Json::array();
  // x sweeps from about 100 to 499 and starts over after 400 points while y stays the same, so the
  // many points draw one horizontal line.
  for (int i = 0; i < 6000; ++i) points.push_back({{"x", 100.123456 + (i % 400)}, {"y", 500.654321}});
  stroke["paths"] = points;
  Json notes = Json::array({stroke, text_note(1, 100, 300, "Tail", 16, 612, 792)});
  const auto args = edit_args(in, out, notes);
  // Guards the test itself: 128 KiB is the longest single argument Linux accepts, and a shorter
  // list would prove nothing.
  ASSERT_GT(args["annotationsJson"].get<std::string>().size(), 128u * 1024);

  auto reply = invoke("apply_pdf_edits", args);
  ASSERT_TRUE(reply.ok) << reply.body;
  auto texts = pdf_page_texts(out);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Page 1");
  EXPECT_NE(texts[1].find("Tail"), std::string::npos);

  // The stroke is drawn in red across the page where the editor showed it.
  auto raster = render_page(out, 2);
  // Wide thresholds instead of exact values, so that slightly blended pixels still count as red.
  auto red = [&](int x, int y) {
    auto p = raster.at(x, y);
    return p[0] > 200 && p[1] < 80 && p[2] < 80;
  };
  EXPECT_TRUE(red(300, 500));
  EXPECT_FALSE(red(300, 480));
}

TEST(ApplyPdfEdits, StylesFallbacksAndVietnamese) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(in, 1);
  Json vietnamese = text_note(0, 50, 100, "Nguyễn Văn A", 16, 612, 792);
  vietnamese["fontFamily"] = "Times";
  vietnamese["bold"] = true;
  Json underlined = text_note(0, 50, 200, "First\nSecond", 20, 612, 792);
  underlined["underline"] = true;
  // A colour that cannot be read must not cost the note: its words are still looked for below.
  underlined["color"] = "not a colour";
  // Gives x as text, a null colour, and no font size or render size at all. The note must still be
  // drawn, so missing and oddly typed fields have to fall back to something usable.
  Json odd = {{"type", "text"},        {"page", 0},       {"x", "300"}, {"y", 300}, {"text", "Odd"},
              {"fontFamily", "Arial"}, {"color", nullptr}};
  // A single point makes no line segment, yet it must not make the whole edit fail.
  Json one_point = {{"type", "drawing"}, {"page", 0}, {"paths", Json::array({{{"x", 1}, {"y", 1}}})}};
  // Pages 7 and -1 do not exist in this one-page file. Both notes must be passed over without an
  // error and without being moved to a page that does exist.
  Json elsewhere = text_note(7, 50, 50, "Nowhere", 16, 612, 792);
  Json before_first = text_note(-1, 50, 50, "Nowhere", 16, 612, 792);
  auto reply =
      invoke("apply_pdf_edits",
             edit_args(in, out, Json::array({vietnamese, underlined, odd, one_point, elsewhere, before_first})));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_pages"], 1);

  auto words = page_words(out);
  ASSERT_EQ(words.size(), 1u);
  for (const char* word : {"Nguyễn", "Văn", "A", "First", "Odd", "Page", "1"}) find_word(words[0], word);
  // The second line of the note starts 24 points below the first, which is 1.2 times the font size
  // of 20.
  expect_text_box(find_word(words[0], "Second"), 50, 200 + 24, 20);
  EXPECT_NE(pdf_page_texts(out)[0].find("Nguyễn Văn A"), std::string::npos);
  for (const auto& word : words[0]) EXPECT_NE(word.text, "Nowhere");
}

TEST(ApplyPdfEdits, EmptyListKeepsTheDocumentAndMayReplaceTheInput) {
  Scratch scratch;
  auto path = scratch.path("doc.pdf");
  make_numbered_pdf(path, 3);
  // With nothing to draw, the command still has to succeed and leave a complete document at the
  // path it read from.
  auto reply = invoke("apply_pdf_edits", edit_args(path, path, Json::array()));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_pages"], 3);
  EXPECT_EQ(pdf_page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));

  // This second edit reads the file that the first one wrote, so it also shows that the replaced
  // document can be opened and edited again.
  reply = invoke("apply_pdf_edits", edit_args(path, path, Json::array({text_note(2, 50, 50, "Later", 16, 612, 792)})));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_NE(pdf_page_texts(path)[2].find("Later"), std::string::npos);
}

TEST(ApplyPdfEdits, FailuresLeaveTheOutputAlone) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(in, 2);
  // The earlier content is read back at the very end. One check there covers every failing call in
  // this test, since they all name this output.
  write_file(out, "earlier file");
  auto call = [&](const Json& args, const Settings& settings = {}) {
    return invoke("apply_pdf_edits", args, settings);
  };

  EXPECT_EQ(call(edit_args(scratch.path("none.pdf"), out, Json::array())).body,
            "File không tồn tại: " + scratch.path("none.pdf"));

  // The text is swapped in after the arguments are built, because edit_args can only produce valid
  // JSON.
  Json not_json = edit_args(in, out, Json::array());
  not_json["annotationsJson"] = "[{not json";
  // A zero width cannot serve as the divisor for the scale, so the edit must be refused.
  Json zero_width = Json::array({text_note(0, 1, 1, "x", 12, 0, 792)});
  Json bad_page = Json::array({text_note(0, 1, 1, "x", 12, 612, 792)});
  // A fraction must be refused, not cut down to page 0.
  bad_page[0]["page"] = 0.5;
  // There are two points, enough for a line, so the missing y cannot be passed over like the lone
  // point in the test above.
  Json bad_point = Json::array({{{"type", "drawing"}, {"paths", Json::array({{{"x", 1}}, {{"x", 2}, {"y", 2}}})}}});
  auto text_file = scratch.path("notes.txt");
  write_file(text_file, "no pdf");
  const std::pair<const char*, Json> failures[] = {
      {"not JSON", not_json},
      {"not a list", edit_args(in, out, Json::object())},
      {"render width 0", edit_args(in, out, zero_width)},
      {"page not whole", edit_args(in, out, bad_page)},
      {"point without y", edit_args(in, out, bad_point)},
      {"input not a PDF", edit_args(text_file, out, Json::array())},
  };
  for (const auto& [name, args] : failures) {
    auto reply = call(args);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.body.rfind("Lỗi edit PDF: ", 0), 0u) << name << ": " << reply.body;
    // The reply must go on after the fixed prefix, so that the user learns the actual cause.
    EXPECT_GT(reply.body.size(), std::string("Lỗi edit PDF: ").size()) << name << ": the error is not quoted";
  }

  Settings no_python;
  no_python.python = scratch.path("no-such-python");
  EXPECT_EQ(call(edit_args(in, out, Json::array()), no_python).body,
            "Không thể chạy Python: No such file or directory (os error 2)");

  // An interpreter that claims success without writing anything.
  Settings liar;
  // The program first reads its whole input, so the command can finish sending, and then reports
  // 2, the true page count of the input. Only the output that was never written can give it away.
  liar.python = fake_program(scratch, "liar", "cat >/dev/null; echo OK:2");
  auto lie = call(edit_args(in, out, Json::array()), liar);
  EXPECT_FALSE(lie.ok) << lie.body;

  EXPECT_EQ(read_whole_file(out), "earlier file");
}

}  // namespace
}  // namespace zarvo::test
